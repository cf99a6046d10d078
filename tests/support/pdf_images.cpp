/*
 * Runs poppler's command-line tools through RunTool and reads either the text they print or the
 * image files they write; a null result from RunTool is taken as failure. PdfImages feeds the size
 * functions, which turn pixels and ppi into centimetres in PageSizes, while PdfDarkBoxCm renders
 * the page with RenderPdf and measures it with DarkBox.
 */
#include "support/pdf_images.h"

#include "support/tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

namespace testing_support {

std::vector<PdfImage> PdfImages(const QString& pdf)
{
    std::vector<PdfImage> images;
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    const QString out = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        // Drops the heading lines and the masks, whose type is not "image". The last column read
        // is f[13], the y-ppi, hence 14.
        if (f.size() < 14 || f[2] != QStringLiteral("image")) continue;
        images.push_back({f[0].toInt(), f[3].toInt(), f[4].toInt(), f[6].toInt(), f[7].toInt(), f[5], f[8],
                          f[12].toDouble(), f[13].toDouble()});
    }
    return images;
}

QImage PdfFirstImage(const QString& pdf, const QString& dir)
{
    // The tool prints nothing when it works, so an empty result must pass and only null is a
    // failure. Use a dir without x-*.png files from an earlier call, which could be picked up
    // below.
    if (RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, dir + QStringLiteral("/x")}).isNull())
        return {};
    const QStringList files = QDir(dir).entryList({QStringLiteral("x-*.png")}, QDir::Files, QDir::Name);
    return files.isEmpty() ? QImage() : QImage(dir + QLatin1Char('/') + files.first());
}

QSizeF PdfPageSize(const QString& pdf)
{
    for (const QString& line : RunTool(QStringLiteral("pdfinfo"), {pdf}).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("Page size:"))) continue;
        // "Page size: 595 x 842 pts" splits with its numbers at 2 and 4.
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() >= 5) return {f[2].toDouble(), f[4].toDouble()};
    }
    return {};
}

int PdfPageCount(const QString& pdf)
{
    for (const QString& line : RunTool(QStringLiteral("pdfinfo"), {pdf}).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:"))) return line.simplified().section(QLatin1Char(' '), 1).toInt();
    return -1;
}

namespace {

// The size of the image of each page, from the bands that have a resolution.
std::vector<QSizeF> PageSizes(const std::vector<PdfImage>& images)
{
    std::vector<QSizeF> pages;
    for (const PdfImage& i : images) {
        if (i.page <= 0) continue;
        // Earlier pages without an image get 0 by 0, which keeps page n at index n - 1. This comes
        // before the ppi test, so a page whose bands all lack a resolution has an entry too.
        if (pages.size() < size_t(i.page)) pages.resize(size_t(i.page), QSizeF(0, 0));
        if (i.xppi <= 0 || i.yppi <= 0) continue;
        QSizeF& s = pages[size_t(i.page) - 1];
        // A band 2550 pixels wide at 300 ppi gives 21.59 cm; two bands of 1754 rows add up to
        // 29.70 cm.
        s.setWidth(std::max(s.width(), i.width / i.xppi * 2.54));
        s.setHeight(s.height() + i.height / i.yppi * 2.54);
    }
    return pages;
}

}  // namespace

std::vector<QSizeF> PdfPageImagesCm(const QString& pdf) { return PageSizes(PdfImages(pdf)); }

bool PdfImageSizeCm(const QString& pdf, double* widthCm, double* heightCm, int* bands)
{
    const std::vector<PdfImage> images = PdfImages(pdf);
    *bands = 0;
    for (const PdfImage& i : images) {
        if (i.page != 1) continue;
        // Stricter than PageSizes, which passes over such a band; widthCm and heightCm are then
        // left untouched.
        if (i.xppi <= 0 || i.yppi <= 0) return false;
        ++*bands;
    }
    if (*bands == 0) return false;
    const QSizeF first = PageSizes(images).front();
    *widthCm = first.width();
    *heightCm = first.height();
    return true;
}

QImage RenderPdf(const QString& pdf, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    if (RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                             QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
                                             QStringLiteral("-l"), QStringLiteral("1"), pdf, prefix})
            .isNull())
        return {};
    // With -singlefile the name carries no page number. The pixels are loaded here, before dir and
    // its files are removed on return.
    return QImage(prefix + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
}

QRect DarkBox(const QImage& gray, double* fill)
{
    int x0 = gray.width(), y0 = gray.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            if (row[x] < 128) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
    // x1 still has its starting value, so no pixel was dark; fill is left as it was.
    if (x1 < 0) return {};
    const QRect box(QPoint(x0, y0), QPoint(x1, y1));
    if (fill) {
        qint64 dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const uchar* row = gray.constScanLine(y);
            for (int x = box.left(); x <= box.right(); ++x) dark += row[x] < 128;
        }
        *fill = double(dark) / (double(box.width()) * box.height());
    }
    return box;
}

QRectF PdfDarkBoxCm(const QString& pdf, int dpi, double* fill)
{
    const QImage page = RenderPdf(pdf, dpi);
    if (page.isNull()) return {};
    const QRect box = DarkBox(page, fill);
    const double cm = 2.54 / dpi;
    return QRectF(box.left() * cm, box.top() * cm, box.width() * cm, box.height() * cm);
}

bool WaitForPdf(const QString& path, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // A file still being written may already have a size, so pdfinfo has to read it as well.
        // The time is checked only between rounds, so a slow pdfinfo can carry the wait past
        // timeoutMs.
        if (QFileInfo(path).size() > 0 && !RunTool(QStringLiteral("pdfinfo"), {path}, 10000).isNull()) return true;
        QThread::msleep(100);
    }
    return false;
}

}  // namespace testing_support
