// Printing: one page on the default printer through Qt's print support (CUPS), no dialog.
#include "imaging/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/print_job.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>
#include <mutex>
#include <unordered_set>

// The painter is declared after the printer so that it is destroyed first: members go in reverse
// order, and a painter must not outlive the device it paints on.
struct ImgKitPrintJob {
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<QPainter> painter;
    // Stays empty when the job goes to a real printer.
    QString pdfFile;
};

namespace {

// The live jobs: a released or unknown pointer is never dereferenced.
struct Jobs {
    std::mutex lock;
    std::unordered_set<ImgKitPrintJob*> live;
};

Jobs& jobs()
{
    static Jobs j;
    return j;
}

// The pointer is only looked up in the set, so a stale handle can be asked about without reading
// its memory.
bool isLive(ImgKitDC dc)
{
    if (!dc) return false;
    auto& j = jobs();
    std::lock_guard g(j.lock);
    return j.live.count(dc) != 0;
}

}  // namespace

namespace imaging {

QString FallbackPdfName(const QString& folder)
{
    const QString stem = QStringLiteral("ミラボ印刷-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem + QStringLiteral(".pdf");
    // A second name within the same second gets "-2", the next "-3", until one is not yet in the
    // folder.
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(name)); ++n)
        name = stem + QStringLiteral("-%1.pdf").arg(n);
    return QDir(folder).filePath(name);
}

QRectF PrintRectToDots(const PrintRect& r, double dpi)
{
    // An inch is 254 of these units: at 600 dpi k is about 2.36, and a width of 2100 becomes about
    // 4961 dots.
    const double k = dpi / 254.0;  // hundredths of a centimetre → dots
    return QRectF(r.Left * k, r.Top * k, r.Width * k, r.Height * k);
}

int BandRows(const QImage& image)
{
    const qsizetype perRow = std::max<qsizetype>(image.bytesPerLine(), 1);
    // About 8 MiB of pixels a band: rows of 14884 bytes give 563 rows. The upper bound is never
    // below 16, because std::clamp needs its bounds in order even for an image of fewer rows.
    return int(std::clamp<qsizetype>((8 << 20) / perRow, 16, std::max(image.height(), 16)));
}

QString PrintJobPdfFile(ImgKitDC dc) { return isLive(dc) ? dc->pdfFile : QString(); }

}  // namespace imaging

ImgKitDC ImgKitGetPrinterDC()
{
    auto job = std::make_unique<ImgKitPrintJob>();
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
        if (!all.isEmpty()) info = all.first();
    }
    if (!info.isNull()) {
        job->printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        // No printer on this system: the page becomes a PDF file in the current folder.
        job->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        job->printer->setOutputFormat(QPrinter::PdfFormat);
        job->pdfFile = imaging::FallbackPdfName(QDir::currentPath());
        job->printer->setOutputFileName(job->pdfFile);
        job->printer->setPageSize(QPageSize(QPageSize::A4));
        job->printer->setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    }
    job->printer->setDocName(QStringLiteral("ミラボ"));
    // The painter's origin is then the corner of the printable area, not of the sheet, so print
    // rectangles are measured from the margins.
    job->printer->setFullPage(false);
    // Ownership passes to the handle here; ImgKitReleasePrinterDC is what deletes the job.
    ImgKitPrintJob* dc = job.release();
    auto& j = jobs();
    std::lock_guard g(j.lock);
    j.live.insert(dc);
    return dc;
}

void ImgKitReleasePrinterDC(ImgKitDC dc)
{
    {
        auto& j = jobs();
        std::lock_guard g(j.lock);
        // The erase decides who deletes: a second release of the same handle finds nothing and
        // returns. The lock is dropped before the page is ended, which may take a while.
        if (!dc || !j.live.erase(dc)) return;
    }
    if (dc->painter && dc->painter->isActive()) dc->painter->end();  // a page begun is sent
    delete dc;
}

int ImgKitPrintStart(ImgKitDC dc, int)
{
    if (!isLive(dc)) return 0;
    if (dc->painter && dc->painter->isActive()) return 0;  // a page is already begun
    dc->painter = std::make_unique<QPainter>();
    if (!dc->painter->begin(dc->printer.get())) {
        // A painter that failed to begin is dropped, so a later start tries afresh.
        dc->painter.reset();
        return 0;
    }
    return 1;
}

int ImgKitPrint(QWidget*, ImgKitDC dc, ImgHandle image, const PrintRect* rect, int)
{
    if (!isLive(dc) || !rect || !dc->painter || !dc->painter->isActive()) return 0;
    const auto img = imaging::Get(image);
    if (!img || img->isNull() || rect->Width <= 0 || rect->Height <= 0) return 0;
    const QRectF target = imaging::PrintRectToDots(*rect, dc->printer->resolution());
    QPainter& p = *dc->painter;
    p.save();
    p.translate(target.topLeft());
    // From here one unit is one image pixel. The two factors are independent, so the image fills
    // the rectangle even if its proportions change.
    p.scale(target.width() / img->width(), target.height() / img->height());
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The page goes to the printer in horizontal bands, so that no copy of the whole
    // image in the printer's format is made at once.
    const int band = imaging::BandRows(*img);
    for (int y = 0; y < img->height(); y += band) {
        // The last band takes what is left: 1000 rows in bands of 563 go as 563 and 437.
        const int rows = std::min(band, img->height() - y);
        p.drawImage(QPointF(0, y), *img, QRect(0, y, img->width(), rows));
    }
    p.restore();
    return 1;
}

int ImgKitPrintEnd(ImgKitDC dc)
{
    if (!isLive(dc) || !dc->painter || !dc->painter->isActive()) return 0;
    const bool ok = dc->painter->end();
    // The handle stays live, but ImgKitPrint returns 0 until a page is started again.
    dc->painter.reset();
    return ok ? 1 : 0;
}
