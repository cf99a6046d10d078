// Reading a PDF back with poppler's tools: the images of its first page (pdfimages -list),
// the first image's pixels as poppler decodes them, and the page's size (pdfinfo).
#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

namespace testing_support {

struct PdfImage {
    int width = 0, height = 0, components = 0, bpc = 0;
    QString colour, encoding;  // "rgb", "gray", …; "jpeg", "image" (Flate), …
    double xppi = 0, yppi = 0;
};

inline QString RunPdfTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QStringLiteral("") + QString::fromUtf8(p.readAllStandardOutput());  // not null: it ran
}

inline std::vector<PdfImage> PdfImages(const QString& pdf)
{
    std::vector<PdfImage> images;
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    const QString out = RunPdfTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() < 14 || f[2] != QStringLiteral("image")) continue;
        images.push_back({f[3].toInt(), f[4].toInt(), f[6].toInt(), f[7].toInt(), f[5], f[8], f[12].toDouble(),
                          f[13].toDouble()});
    }
    return images;
}

// The first image of the PDF as poppler decodes it (written into dir); null on failure.
inline QImage PdfFirstImage(const QString& pdf, const QString& dir)
{
    if (RunPdfTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, dir + QStringLiteral("/x")}).isNull())
        return {};
    const QStringList files = QDir(dir).entryList({QStringLiteral("x-*.png")}, QDir::Files, QDir::Name);
    return files.isEmpty() ? QImage() : QImage(dir + QLatin1Char('/') + files.first());
}

// The first page's size in points ("Page size: w x h pts"); empty on failure.
inline QSizeF PdfPageSize(const QString& pdf)
{
    for (const QString& line : RunPdfTool(QStringLiteral("pdfinfo"), {pdf}).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("Page size:"))) continue;
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() >= 5) return {f[2].toDouble(), f[4].toDouble()};
    }
    return {};
}

}  // namespace testing_support
