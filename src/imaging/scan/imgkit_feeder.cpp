// The document feeder behind the ImgKit functions: the source chosen with the scanner, and
// a stack scanned one page ahead of the copy.
#include "imaging/scan/feeder_job.h"
#include "imaging/images/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/scan/scan_job.h"
#include "imaging/scan/scanner_config.h"

#include <QCoreApplication>
#include <memory>
#include <sane/sane.h>

struct ImgKitFeeder {
    std::unique_ptr<imaging::FeederJob> job;  // none for a request that cannot be scanned
};

namespace {

bool modeOfKind(int kind, imaging::sane::Mode* mode)
{
    switch (kind) {
    case 0: *mode = imaging::sane::Mode::LineArt; return true;
    case 1: *mode = imaging::sane::Mode::Gray; return true;
    case 2:
    case 3: *mode = imaging::sane::Mode::Color; return true;  // a draft is scanned as colour
    default: return false;
    }
}

}  // namespace

int ImgKitScanSource() { return int(imaging::LoadScannerConfig().source); }

ImgKitFeeder* ImgKitFeederStart(QWidget* window, const ScanParams* params)
{
    auto* feeder = new ImgKitFeeder;
    imaging::sane::ScanRequest r;
    if (!params || !modeOfKind(params->Kind, &r.mode)) return feeder;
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
    imaging::CheckRememberedDevice(window, &r);
    feeder->job = std::make_unique<imaging::FeederJob>(window, r);
    return feeder;
}

ImgHandle ImgKitFeederNext(ImgKitFeeder* feeder, ScanParams* params)
{
    if (!params) return 0;
    if (!feeder || !feeder->job) {
        params->Status = imaging::sane::kStatusBadRequest;
        return 0;
    }
    const imaging::sane::ScanResult page = feeder->job->next();
    params->Status = page.status;
    if (page.status != 0) return 0;
    const ImgHandle h = imaging::Store(page.image);
    if (!h) params->Status = imaging::sane::kStatusTooLarge;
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

void ImgKitFeederEnd(ImgKitFeeder* feeder) { delete feeder; }
