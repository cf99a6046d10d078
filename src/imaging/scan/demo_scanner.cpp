#include "imaging/scan/demo_scanner.h"

#include "imaging/scan/sane_scanner.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace imaging {

namespace {

constexpr int kDpi = 150;

// Renders the sample page (A4) to a PNM file, which the pnm device reads.
bool RenderPage(const QString& svg, const QString& page)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return false;
    QImage image(int(210 / 25.4 * kDpi), int(297 / 25.4 * kDpi), QImage::Format_RGB888);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        renderer.render(&p);
    }
    const QString tmp = page + QStringLiteral(".tmp");
    QFile::remove(tmp);
    if (!image.save(tmp, "PPM")) return false;
    QFile::remove(page);
    return QFile::rename(tmp, page);
}

}  // namespace

void UseDemoScannerPage()
{
    const QString page = qEnvironmentVariable("MIRABO_DEMO_PAGE");
    if (page.isEmpty()) return;
    const QString svg = qEnvironmentVariable("MIRABO_DEMO_PAGE_SVG");
    const QFileInfo made(page);
    if (!svg.isEmpty() && (!made.isFile() || QFileInfo(svg).lastModified() > made.lastModified()))
        RenderPage(svg, page);
    if (!QFileInfo(page).isFile()) return;
    // Only the pnm device has a "filename" option; other devices are not touched.
    sane::SetOptionOverrides({{QStringLiteral("filename"), page}});
}

}  // namespace imaging
