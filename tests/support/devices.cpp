/*
 * Connects the device tests to SANE, CUPS and the prompter, and puts the process state back
 * afterwards. The sandbox redirects the configuration through environment variables and ends the
 * SANE session whenever its files change, so that the next use reads them afresh. For printing, a
 * test lists the spool, prints, waits for a file that was not listed, and then measures its pages
 * from the raster data.
 */
#include "support/devices.h"

#include "imaging/dialogs/progress_window.h"
#include "imaging/scan/sane_scanner.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QThread>
#include <climits>
#include <cstdlib>
#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

namespace testing_support {

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : name_(name)
{
    // An unset variable is kept apart from an empty one, so that the destructor can unset it
    // again.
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
    // Read before the variable is redirected below. Trailing colons, which SANE takes as a request
    // to search its default folders too, are cut because the value is used as a plain folder path.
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
    // Clears what an earlier test left; the path itself stays the same and is created again below.
    QDir(root_).removeRecursively();
    QDir().mkpath(saneDir());
    QDir().mkpath(root_ + QStringLiteral("/config"));
    for (const char* f : {"dll.conf", "test.conf", "pnm.conf"})
        QFile::copy(src + QLatin1Char('/') + QLatin1String(f), saneDir() + QLatin1Char('/') + QLatin1String(f));
    // The session ends before the variables change, so the next one starts with the new
    // configuration.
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
    // The root is empty when setUp failed, and QDir takes an empty path as the current directory,
    // which must not be deleted.
    if (!root_.isEmpty()) QDir(root_).removeRecursively();
}

QString SaneSandbox::saneDir() const { return root_ + QStringLiteral("/sane"); }

// Needs a successful setUp, as the path is built from the sandbox root.
void SaneSandbox::setTestConf(const std::vector<std::pair<QString, QString>>& lines)
{
    QFile f(saneDir() + QStringLiteral("/test.conf"));
    f.open(QIODevice::ReadOnly);
    QStringList out = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    f.close();
    for (const auto& [key, line] : lines) {
        bool found = false;
        // The space after the key keeps "geometry" from matching a "geometry_max" line. Each
        // matching line is replaced, and a key without a match is appended.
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
    // The whole file is replaced here, not single lines as in setTestConf.
    QFile f(saneDir() + QStringLiteral("/dll.conf"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    f.close();
    imaging::sane::Shutdown();
}

PrompterScope::PrompterScope()
{
    auto p = std::make_unique<ScriptedPrompter>();
    // A dialog the test did not expect is answered at once instead of waiting for a user.
    p->onModal = [](QDialog*) { return int(QDialog::Rejected); };
    script_ = p.get();
    old_ = ui::setPrompter(std::move(p));
}

// Putting the old prompter back releases the scripted one, so references from script() end here.
PrompterScope::~PrompterScope() { ui::setPrompter(std::move(old_)); }

CancelWhenShown::CancelWhenShown()
{
    poll_.setInterval(20);
    // Polling works only while an event loop runs, as it does when the progress window handles
    // events. The handler keeps a pointer to this object, which is why the class cannot be copied.
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* pw = qobject_cast<imaging::ProgressWindow*>(w);
            // A window that cannot be cancelled (a device listing) is not the one waited for.
            if (!pw || !pw->isVisible() || clicked || !pw->cancelButton()->isEnabled()) continue;
            // Set before the click, because the click may run further events and must not be
            // repeated. Title and message are also copied first, while the window still shows
            // them.
            clicked = true;
            clock.start();
            title = pw->windowTitle();
            message = pw->message();
            pw->cancelButton()->click();
        }
    });
    poll_.start();
}

int ActiveJobs(const QString& queue)
{
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of all users, not only the caller's. CUPS returns -1 when the query
    // fails, and that value is passed on.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.isEmpty() ? nullptr : queue.toUtf8().constData(), 0,
                               CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(n, jobs);
    return n;
}

// Reads page after page until no header follows. A file that cannot be opened gives an empty list.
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
        p.duplex = h.Duplex != 0;
        p.tumble = h.Tumble != 0;
        p.widthPx = int(h.cupsWidth);
        p.heightPx = int(h.cupsHeight);
        p.xdpi = h.HWResolution[0];
        p.ydpi = h.HWResolution[1];
        // Dark: below half in grey or colour spaces, above half in black ones.
        const bool inkIsHigh = h.cupsColorSpace == CUPS_CSPACE_K || h.cupsColorSpace == CUPS_CSPACE_DEVICE1;
        const int bytesPerPixel = std::max(1u, h.cupsBitsPerPixel / 8);
        std::vector<unsigned char> line(h.cupsBytesPerLine);
        // Start values that the first dark pixel replaces; x1 still at -1 afterwards means a page
        // without dark pixels, whose box stays empty.
        int x0 = INT_MAX, x1 = -1, y0 = INT_MAX, y1 = -1;
        qint64 darkPixels = 0;
        for (unsigned y = 0; y < h.cupsHeight; ++y) {
            if (cupsRasterReadPixels(ras, line.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine) break;
            for (unsigned x = 0; x < h.cupsWidth; ++x) {
                bool dark;
                if (h.cupsBitsPerPixel == 1) {
                    // The leftmost pixel is the highest bit: x = 10 is read from byte 1 with mask
                    // 0x20.
                    const bool bit = line[x / 8] & (0x80 >> (x % 8));
                    dark = inkIsHigh ? bit : !bit;
                } else {
                    int sum = 0;
                    for (int c = 0; c < bytesPerPixel; ++c) sum += line[x * bytesPerPixel + c];
                    // The components are averaged: 200, 100 and 60 give 120, which is dark where
                    // low values are dark.
                    const int v = sum / bytesPerPixel;
                    dark = inkIsHigh ? v >= 128 : v < 128;
                }
                if (dark) {
                    ++darkPixels;
                    x0 = std::min(x0, int(x)), x1 = std::max(x1, int(x));
                    y0 = std::min(y0, int(y)), y1 = std::max(y1, int(y));
                }
            }
        }
        // Both edge pixels belong to the box, hence the + 1: columns 300 to 599 at 300 dpi start
        // at 25.4 mm and are 25.4 mm wide.
        if (x1 >= 0 && p.xdpi > 0 && p.ydpi > 0)
            p.darkBoxMm = QRectF(x0 * 25.4 / p.xdpi, y0 * 25.4 / p.ydpi, (x1 - x0 + 1) * 25.4 / p.xdpi,
                                 (y1 - y0 + 1) * 25.4 / p.ydpi);
        if (h.cupsWidth > 0 && h.cupsHeight > 0)
            p.darkShare = double(darkPixels) / (double(h.cupsWidth) * h.cupsHeight);
        pages.push_back(p);
    }
    // Closing the raster stream does not close the descriptor, so that is done separately.
    if (ras) cupsRasterClose(ras);
    ::close(fd);
    return pages;
}

QStringList SpoolFiles(const QString& spool)
{
    QStringList out;
    // Sorting by time puts the newest first; reversing it puts the newest last.
    for (const QFileInfo& f : QDir(spool).entryInfoList({QStringLiteral("*.pwg")}, QDir::Files, QDir::Time | QDir::Reversed))
        out << f.absoluteFilePath();
    return out;
}

// The list in `before` has to be taken before the job is sent, or the new file would count as old.
QString WaitForSpoolFile(const QString& spool, const QStringList& before, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        for (const QString& f : SpoolFiles(spool)) {
            if (before.contains(f)) continue;
            // Complete when its size holds still for a moment.
            const qint64 size = QFileInfo(f).size();
            // A file that is empty or still growing is passed over and looked at again in the next
            // round. The time limit is checked only between rounds, so the wait can run somewhat
            // longer.
            QThread::msleep(300);
            if (size > 0 && QFileInfo(f).size() == size) return f;
        }
        QThread::msleep(100);
    }
    return {};
}

}  // namespace testing_support
