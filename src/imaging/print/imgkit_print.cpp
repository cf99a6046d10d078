// Printing: the pages of a job laid out by the layer's own PDF writer, centred on the
// chosen printer's sheet, and handed to CUPS off the window's thread as they are made: the
// job is created when its first page begins, and each band of a page's image is on its
// way as soon as it is encoded. Without any printer, or when the print server cannot take
// the job, the pages go to a PDF file in the current folder.
#include "imaging/imgkit.h"

#include "imaging/images/image_store.h"
#include "imaging/print/fallback_pdf.h"
#include "imaging/print/pdf_stack.h"
#include "imaging/print/pdf_writer.h"
#include "imaging/print/print_job.h"
#include "imaging/print/print_placement.h"
#include "imaging/print/print_service.h"

#include <QBuffer>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

struct ImgKitPrintJob {
    imaging::printing::Target target;
    bool pageOpen = false;
    std::optional<QImage> pageImage;  // the image of the page begun
    PrintRect pageRect{};
    QBuffer document;                 // the job's PDF when there is no printer to stream it to
    std::unique_ptr<imaging::pdf::Writer> writer;
    bool failed = false;  // a page could not be written
    // On a printer: the job in CUPS, and the writer's small pieces gathered meanwhile.
    std::unique_ptr<imaging::printing::StreamedJob> stream;
    QByteArray gathered;
    // The copier's choices (ImgKitPrintLayout), and the PDF file they may ask for.
    ImgKitJobLayout layout;
    std::unique_ptr<imaging::PdfStack> pdf;
    PrintRect lastRect{};  // the page before
};

namespace {

// The live jobs: a released or unknown pointer is never dereferenced.
struct Jobs {
    std::mutex lock;
    std::unordered_set<ImgKitPrintJob*> live;
    QStringList toldOneSided;  // the printers said to print on one side only
};

Jobs& jobs()
{
    static Jobs j;
    return j;
}

bool isLive(ImgKitDC dc)
{
    if (!dc) return false;
    auto& j = jobs();
    std::lock_guard g(j.lock);
    return j.live.count(dc) != 0;
}

const QString kTitle = QStringLiteral("ミラボ");

imaging::cups::JobRequest RequestOf(const ImgKitPrintJob& job)
{
    imaging::cups::JobRequest request;
    request.printer = job.target.printer.name;
    request.title = kTitle;
    request.copies = job.target.copies;
    request.media = job.target.media;
    const imaging::cups::Printer& p = job.target.printer;
    if (job.layout.sides != 0) {
        const QString sides = job.layout.sides == 1 ? QStringLiteral("two-sided-long-edge")
                                                    : QStringLiteral("two-sided-short-edge");
        if (p.sidesSupported.contains(sides)) request.sides = sides;
    }
    // Each page's copies together, where the queue offers it (a single document's copies
    // are sets otherwise).
    const QString grouped = QStringLiteral("separate-documents-uncollated-copies");
    if (!job.layout.collate && job.target.copies > 1 && p.documentHandling.contains(grouped))
        request.documentHandling = grouped;
    return request;
}

// The writer's bytes on their way to the printer. Its small pieces (object headers, a
// page's own objects) go together with the next band or at the end of the page rather
// than one by one.
void Gather(ImgKitPrintJob& job, QByteArray bytes)
{
    constexpr qsizetype kSmall = 16 * 1024;
    if (!job.stream) return;
    if (bytes.size() < kSmall) {
        job.gathered += bytes;
        if (job.gathered.size() < kSmall) return;
        bytes = std::exchange(job.gathered, QByteArray());
    } else if (!job.gathered.isEmpty()) {
        job.stream->write(std::exchange(job.gathered, QByteArray()));
    }
    job.stream->write(std::move(bytes));
}

// Lays the page begun out on the job's sheet and adds it to the job's document.
int EndPage(ImgKitPrintJob& job)
{
    if (!job.pageOpen) return 0;
    job.pageOpen = false;
    if (!job.pageImage) {
        // A page without an image: an empty sheet, as a printer gives.
        QImage blank(1, 1, QImage::Format_Mono);
        blank.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        blank.fill(1);
        job.pageImage = blank;
        // The empty back of a two-sided stack is a page of the size before it.
        job.pageRect = job.lastRect.Width > 0 ? PrintRect{0, 0, job.lastRect.Width, job.lastRect.Height}
                                              : PrintRect{0, 0, 1, 1};
    }
    job.lastRect = job.pageRect;
    if (job.pdf) {
        const QSizeF pageCm(job.pageRect.Width / 100.0, job.pageRect.Height / 100.0);
        if (!job.pdf->add(*job.pageImage, pageCm)) job.failed = true;
    }
    if (!job.layout.toPrinter) {
        job.pageImage.reset();
        return job.failed ? 0 : 1;
    }
    if (job.stream) job.stream->waitForRoom();
    const imaging::Placement place = imaging::PlaceOnSheet(job.target.sheetMm, job.pageRect);
    const bool ok = job.writer->addPage(place.pagePt, *job.pageImage, place.imagePt);
    job.pageImage.reset();
    if (job.stream) {
        if (ok)
            job.stream->write(std::exchange(job.gathered, QByteArray()), true);
        else
            job.stream->abandon();  // said when the job ends
    }
    if (!ok) job.failed = true;
    return ok ? 1 : 0;
}

// The end of a job on a printer: the rest of the document, and the job closed.
void CloseStream(ImgKitPrintJob& job)
{
    if (job.failed || !job.writer->finish()) {
        job.stream->abandon();
        imaging::printing::Notify(QStringLiteral("印刷するページを作成できませんでした。"));
        return;
    }
    job.stream->write(std::exchange(job.gathered, QByteArray()));
    job.stream->close();
}

// The end of a job without a printer to stream it to: the page kept as a PDF file, with
// the reason (a missing printer is told once per run, a print server's fault every time).
void HandOver(ImgKitPrintJob& job)
{
    using imaging::printing::Target;
    if (!job.writer || job.writer->pageCount() == 0) return;  // nothing was printed
    if (job.failed || !job.writer->finish()) {
        imaging::printing::Notify(QStringLiteral("印刷するページを作成できませんでした。"));
        return;
    }
    const QByteArray& document = job.document.data();
    switch (job.target.kind) {
    case Target::ServerNotAnswering:
        imaging::printing::KeepAsPdf(
            document, imaging::printing::KeptBecause(imaging::cups::Outcome::NotAnswering, job.target.server), false);
        return;
    case Target::ServerDown:
        imaging::printing::KeepAsPdf(
            document, imaging::printing::KeptBecause(imaging::cups::Outcome::ServerDown, job.target.server), false);
        return;
    case Target::ServerFailed:
        imaging::printing::KeepAsPdf(
            document, imaging::printing::KeptBecause(imaging::cups::Outcome::Failed, job.target.server), false);
        return;
    case Target::NoPrinter:
        imaging::printing::KeepAsPdf(document, QStringLiteral("プリンタがないため、"), true);
        return;
    case Target::Printer:
        return;  // a job on a printer is streamed
    }
}

}  // namespace

namespace imaging {

void ResetPrintNoticesForTests()
{
    printing::ForgetKeptNotices();
    auto& j = jobs();
    std::lock_guard g(j.lock);
    j.toldOneSided.clear();
}

PrintTarget PrintJobTarget(ImgKitDC dc)
{
    PrintTarget t;
    if (!isLive(dc)) return t;
    t.printer = dc->target.kind == printing::Target::Printer ? dc->target.printer.name : QString();
    t.media = dc->target.media;
    t.sheetMm = dc->target.sheetMm;
    t.copies = dc->target.copies;
    return t;
}

}  // namespace imaging

ImgKitDC ImgKitGetPrinterDC()
{
    auto job = std::make_unique<ImgKitPrintJob>();
    job->target = imaging::printing::ResolveTarget();
    if (job->target.kind != imaging::printing::Target::Printer) {
        // With no printer the page is an A4 sheet.
        job->target.media = QStringLiteral("iso_a4_210x297mm");
        job->target.sheetMm = QSizeF(210, 297);
        job->target.copies = 1;
    }
    if (job->target.kind == imaging::printing::Target::Printer) {
        ImgKitPrintJob* self = job.get();
        job->writer = std::make_unique<imaging::pdf::Writer>([self](QByteArray bytes) { Gather(*self, std::move(bytes)); });
    } else {
        job->document.open(QIODevice::WriteOnly);
        job->writer = std::make_unique<imaging::pdf::Writer>(&job->document);
    }
    job->writer->setTitle(kTitle);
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
        if (!dc || !j.live.erase(dc)) return;
    }
    std::unique_ptr<ImgKitPrintJob> job(dc);
    EndPage(*job);  // a page begun is sent
    if (job->stream)
        CloseStream(*job);
    else if (job->layout.toPrinter)
        HandOver(*job);
    if (job->pdf) {
        QString message;
        job->pdf->finish(message);
        if (!message.isEmpty()) imaging::printing::Notify(message);
    }
}

ImgKitDC ImgKitGetPrinterStreamDC() { return ImgKitGetPrinterDC(); }

int ImgKitPrintStart(ImgKitDC dc, int)
{
    if (!isLive(dc) || dc->pageOpen) return 0;  // a page is already begun
    dc->pageOpen = true;
    dc->pageImage.reset();
    // The job is created now, so that the server's part of that happens while the page is
    // encoded.
    if (dc->target.kind == imaging::printing::Target::Printer && dc->layout.toPrinter && !dc->stream)
        dc->stream = std::make_unique<imaging::printing::StreamedJob>(dc->target, RequestOf(*dc));
    return 1;
}

int ImgKitPrintLayout(ImgKitDC dc, const ImgKitJobLayout* layout)
{
    using imaging::printing::Target;
    if (!isLive(dc) || !layout || dc->pageOpen || dc->stream || (dc->writer && dc->writer->pageCount() > 0) ||
        dc->pdf)
        return 0;
    dc->layout = *layout;
    if (!layout->toPrinter && !layout->toPdf) dc->layout.toPrinter = true;
    if (dc->layout.toPdf) {
        QString message;
        dc->pdf = imaging::PdfStack::Create(layout->pdfFolder, message);
        if (!dc->pdf) {
            // Nothing goes to the printer in the file's place without a word: the job
            // prints nothing.
            dc->layout.toPrinter = false;
            dc->layout.toPdf = false;
            dc->failed = true;
            imaging::printing::Notify(message);
            return 0;
        }
    }
    if (dc->layout.toPrinter && layout->sides != 0 && dc->target.kind == Target::Printer) {
        const QString sides = layout->sides == 1 ? QStringLiteral("two-sided-long-edge")
                                                 : QStringLiteral("two-sided-short-edge");
        const QString name = dc->target.printer.name;
        if (!dc->target.printer.sidesSupported.contains(sides)) {
            auto& j = jobs();
            bool tell = false;
            {
                std::lock_guard g(j.lock);
                tell = !j.toldOneSided.contains(name);
                if (tell) j.toldOneSided << name;
            }
            if (tell)
                imaging::printing::Notify(
                    QStringLiteral("プリンタ「%1」は両面に印刷できません。片面に印刷します。").arg(name));
        }
    }
    return 1;
}

int ImgKitPrint(QWidget*, ImgKitDC dc, ImgHandle image, const PrintRect* rect, int)
{
    if (!isLive(dc) || !rect || !dc->pageOpen) return 0;
    const auto img = imaging::Get(image);
    if (!img || img->isNull() || rect->Width <= 0 || rect->Height <= 0) return 0;
    dc->pageImage = *img;  // shares the pixels; the handle may be released before the page ends
    dc->pageRect = *rect;
    return 1;
}

int ImgKitPrintEnd(ImgKitDC dc)
{
    if (!isLive(dc)) return 0;
    return EndPage(*dc);
}
