#include "device_env.h"

#include "imaging/sane_scanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <climits>
#include <cstdlib>
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

namespace testenv {

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : name_(name)
{
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (old_)
        qputenv(name_.constData(), *old_);
    else
        qunsetenv(name_.constData());
}

bool SaneSandbox::setUp(QString* reason)
{
    QString src = qEnvironmentVariable("SANE_CONFIG_DIR");
    if (src.isEmpty()) {
        *reason = QStringLiteral("SANE_CONFIG_DIR is not set: run under scripts/test, or eval "
                                 "\"$(scripts/sane-test-config DIR)\" first");
        return false;
    }
    while (src.endsWith(QLatin1Char(':'))) src.chop(1);
    // Removed with the application object (the suite ends without static destructors).
    static QTemporaryDir* processDir = nullptr;
    if (!processDir) {
        processDir = new QTemporaryDir;
        qAddPostRoutine([] {
            delete processDir;
            processDir = nullptr;
        });
    }
    if (!processDir->isValid() || !QFileInfo::exists(src + QStringLiteral("/test.conf"))) {
        *reason = QStringLiteral("no test.conf in SANE_CONFIG_DIR ") + src;
        return false;
    }
    root_ = processDir->path();
    QDir(root_).removeRecursively();
    QDir().mkpath(saneDir());
    QDir().mkpath(root_ + QStringLiteral("/config"));
    for (const char* f : {"dll.conf", "test.conf", "pnm.conf"})
        QFile::copy(src + QLatin1Char('/') + QLatin1String(f), saneDir() + QLatin1Char('/') + QLatin1String(f));
    imaging::sane::Shutdown();
    imaging::sane::SetOptionOverrides({});
    sane_ = std::make_unique<ScopedEnv>("SANE_CONFIG_DIR", saneDir().toLocal8Bit());
    config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (root_ + QStringLiteral("/config")).toLocal8Bit());
    return true;
}

SaneSandbox::~SaneSandbox()
{
    imaging::sane::SetOptionOverrides({});
    imaging::sane::Shutdown();
    sane_.reset();
    config_.reset();
    if (!root_.isEmpty()) QDir(root_).removeRecursively();
}

QString SaneSandbox::saneDir() const { return root_ + QStringLiteral("/sane"); }

void SaneSandbox::setTestConf(const std::vector<std::pair<QString, QString>>& lines)
{
    QFile f(saneDir() + QStringLiteral("/test.conf"));
    f.open(QIODevice::ReadOnly);
    QStringList out = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    f.close();
    for (const auto& [key, line] : lines) {
        bool found = false;
        for (QString& l : out)
            if (l.startsWith(key + QLatin1Char(' '))) {
                l = line;
                found = true;
            }
        if (!found) out << line;
    }
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(out.join(QLatin1Char('\n')).toUtf8());
    f.close();
    imaging::sane::Shutdown();
}

void SaneSandbox::setDllConf(const QString& text)
{
    QFile f(saneDir() + QStringLiteral("/dll.conf"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    f.close();
    imaging::sane::Shutdown();
}

PrompterScope::PrompterScope()
{
    auto p = std::make_unique<testing_support::ScriptedPrompter>();
    p->onModal = [](QDialog*) { return int(QDialog::Rejected); };
    script_ = p.get();
    old_ = ui::setPrompter(std::move(p));
}

PrompterScope::~PrompterScope() { ui::setPrompter(std::move(old_)); }

QImage RenderPdf(const QString& pdf, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                         QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
                                         QStringLiteral("-l"), QStringLiteral("1"), pdf, prefix});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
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

bool PdfImageSizeCm(const QString& pdf, double* widthCm, double* heightCm, int* bands)
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), pdf});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return false;
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    double w = 0, h = 0;
    *bands = 0;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() < 14 || f[2] != QStringLiteral("image")) continue;
        const double xppi = f[12].toDouble(), yppi = f[13].toDouble();
        if (xppi <= 0 || yppi <= 0) return false;
        w = std::max(w, f[3].toDouble() / xppi * 2.54);
        h += f[4].toDouble() / yppi * 2.54;
        ++*bands;
    }
    *widthCm = w;
    *heightCm = h;
    return *bands > 0;
}

bool WaitForPdf(const QString& path, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (QFileInfo(path).size() > 0) {
            QProcess p;
            p.start(QStringLiteral("pdfinfo"), {path});
            if (p.waitForFinished(10000) && p.exitCode() == 0) return true;
        }
        QThread::msleep(100);
    }
    return false;
}

std::vector<RasterPage> ReadPwgRaster(const QString& path)
{
    std::vector<RasterPage> pages;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return pages;
    cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t h;
    while (ras && cupsRasterReadHeader2(ras, &h)) {
        RasterPage p;
        p.pageSizePt = QSizeF(h.PageSize[0], h.PageSize[1]);
        p.sizeName = QString::fromUtf8(h.cupsPageSizeName);
        p.copies = int(h.NumCopies);
        p.orientation = int(h.Orientation);
        p.widthPx = int(h.cupsWidth);
        p.heightPx = int(h.cupsHeight);
        p.xdpi = h.HWResolution[0];
        p.ydpi = h.HWResolution[1];
        // Dark: below half in grey or colour spaces, above half in black ones.
        const bool inkIsHigh = h.cupsColorSpace == CUPS_CSPACE_K || h.cupsColorSpace == CUPS_CSPACE_DEVICE1;
        const int bytesPerPixel = std::max(1u, h.cupsBitsPerPixel / 8);
        std::vector<unsigned char> line(h.cupsBytesPerLine);
        int x0 = INT_MAX, x1 = -1, y0 = INT_MAX, y1 = -1;
        for (unsigned y = 0; y < h.cupsHeight; ++y) {
            if (cupsRasterReadPixels(ras, line.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine) break;
            for (unsigned x = 0; x < h.cupsWidth; ++x) {
                bool dark;
                if (h.cupsBitsPerPixel == 1) {
                    const bool bit = line[x / 8] & (0x80 >> (x % 8));
                    dark = inkIsHigh ? bit : !bit;
                } else {
                    int sum = 0;
                    for (int c = 0; c < bytesPerPixel; ++c) sum += line[x * bytesPerPixel + c];
                    const int v = sum / bytesPerPixel;
                    dark = inkIsHigh ? v >= 128 : v < 128;
                }
                if (dark) {
                    x0 = std::min(x0, int(x)), x1 = std::max(x1, int(x));
                    y0 = std::min(y0, int(y)), y1 = std::max(y1, int(y));
                }
            }
        }
        if (x1 >= 0 && p.xdpi > 0 && p.ydpi > 0)
            p.darkBoxMm = QRectF(x0 * 25.4 / p.xdpi, y0 * 25.4 / p.ydpi, (x1 - x0 + 1) * 25.4 / p.xdpi,
                                 (y1 - y0 + 1) * 25.4 / p.ydpi);
        pages.push_back(p);
    }
    if (ras) cupsRasterClose(ras);
    ::close(fd);
    return pages;
}

QStringList SpoolFiles(const QString& spool)
{
    QStringList out;
    for (const QFileInfo& f : QDir(spool).entryInfoList({QStringLiteral("*.pwg")}, QDir::Files, QDir::Time | QDir::Reversed))
        out << f.absoluteFilePath();
    return out;
}

QString WaitForSpoolFile(const QString& spool, const QStringList& before, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        for (const QString& f : SpoolFiles(spool)) {
            if (before.contains(f)) continue;
            // Complete when its size holds still for a moment.
            const qint64 size = QFileInfo(f).size();
            QThread::msleep(300);
            if (size > 0 && QFileInfo(f).size() == size) return f;
        }
        QThread::msleep(100);
    }
    return {};
}

}  // namespace testenv
