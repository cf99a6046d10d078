// The document feeder behind the ImgKit functions: the source chosen with the scanner, and
// a stack scanned one page ahead of the copy.
#include "imaging/imgkit.h"

#include "imaging/images/image_store.h"
#include "imaging/scan/feeder_job.h"
#include "imaging/scan/scan_job.h"
#include "imaging/scan/scan_kind.h"
#include "imaging/scan/scanner_config.h"

#include <QCoreApplication>
#include <memory>

// Handle for one stack: made by ImgKitFeederStart and owned by the caller until ImgKitFeederEnd
// deletes it.
struct ImgKitFeeder {
    std::unique_ptr<imaging::FeederJob> job;  // none for a request that cannot be scanned
};

int ImgKitScanSource() { return int(imaging::LoadScannerConfig().source); }

// The result is never null: a null params or an unknown Kind gives a handle without a job, and
// ImgKitFeederNext then reports kScanStatusBadRequest for it.
ImgKitFeeder* ImgKitFeederStart(QWidget* window, const ScanParams* params)
{
    auto* feeder = new ImgKitFeeder;
    imaging::sane::ScanRequest r;
    if (!params || !imaging::scan::ModeOfKind(params->Kind, &r.mode)) return feeder;
    static const bool shutdownRegistered = [] {
        if (QCoreApplication::instance()) qAddPostRoutine([] { imaging::sane::Shutdown(); });
        return true;
    }();
    Q_UNUSED(shutdownRegistered);
    const imaging::ScannerConfig config = imaging::LoadScannerConfig();
    r.device = config.device;
    r.source = config.source;
    r.dpi = params->Dpi;
    r.areaInches = QRectF(QPointF(params->Left, params->Top), QPointF(params->Right, params->Bottom));
    // Has to come before the job is made, since it may change the request, and FeederJob copies
    // the request and starts its worker thread in the constructor.
    imaging::CheckRememberedDevice(window, &r);
    feeder->job = std::make_unique<imaging::FeederJob>(window, r);
    return feeder;
}

ImgHandle ImgKitFeederNext(ImgKitFeeder* feeder, ScanParams* params)
{
    if (!params) return 0;
    if (!feeder || !feeder->job) {
        params->Status = kScanStatusBadRequest;
        return 0;
    }
    // Blocks in the job's event loop until a page or the end of the stack arrives. The call also
    // marks the previous page as copied, which lets the worker read on.
    const imaging::sane::ScanResult page = feeder->job->next();
    params->Status = int32_t(page.status);
    if (page.status != imaging::sane::Status::Good) return 0;
    const ImgHandle h = imaging::Store(page.image);
    if (!h) params->Status = kScanStatusTooLarge;
    return h;
}

void ImgKitFeederCopied(ImgKitFeeder* feeder, int pages)
{
    if (feeder && feeder->job) feeder->job->setCopied(pages);
}

void ImgKitFeederSkipped(ImgKitFeeder* feeder, int pages)
{
    if (feeder && feeder->job) feeder->job->setSkipped(pages);
}

// Deleting the job cancels what is still being read and waits for the worker; a null handle does
// nothing.
void ImgKitFeederEnd(ImgKitFeeder* feeder) { delete feeder; }
