// The scan of a page and of a stack from the feeder in the scanner process.
#include "imaging/scan/sane_driver.h"

#include "imaging/scan/sane_reading.h"

#include <cmath>
#include <sane/sane.h>
#include <sane/saneopts.h>

namespace imaging::sane {

namespace {

// What is left to do on the device once the answer is out: the stop of a scan that
// failed, the end of one that is whole, the close after a failure. A driver that hangs
// in one of them keeps the program waiting for nothing: the program has its answer, and
// a scanner process that does not come back from them is ended before the next request.
struct Settle {
    bool stop = false;   // cancelScan, once the backend's threads allow
    bool end = false;    // sane_cancel at the end of a whole page
    bool close = false;  // the next scan opens the device afresh
};

void settle(Session& s, const Settle& t)
{
    if (t.stop)
        cancelScan(s);
    else if (t.end && s.handle)
        sane_cancel(s.handle);
    if (t.close) closeDevice(s);
}

ScanResult scanLocked(Session& s, const ScanRequest& request, ScanProgress& progress,
                      const std::vector<std::pair<QString, QString>>& overrides, Settle* after)
{
    ScanResult result;
    if (!std::isfinite(request.dpi) ||
        (!request.wholeBed && !(request.areaInches.width() > 0 && request.areaInches.height() > 0))) {
        result.status = Status::BadRequest;
        return result;
    }
    const Opened opened = openRequested(s, request, progress);
    result.device = opened.device;
    if (opened.status != Status::Good) {
        result.status = opened.status;
        return result;
    }
    Status status = Status::Good;

    const Prepared prep = prepare(s, request, overrides);
    result.dpi = prep.dpi;
    result.areaInches = prep.area;
    result.bedInches = prep.bed;

    QImage image;
    for (int attempt = 1; attempt <= kBusyAttempts; ++attempt) {
        result.attempts = attempt;
        PageAssembler page;
        status = scanOnce(s, progress, page);
        if (status == Status::Good) {
            image = page.take();
            break;
        }
        if (!wantsRetry(status) || attempt == kBusyAttempts) {
            after->stop = true;
            break;
        }
        cancelScan(s);
        if (!pause(progress, kBusyPauseMs)) break;
    }
    if (progress.cancelled.load() && status == Status::Good) status = Status::Cancelled;
    if (status == Status::Good) {
        after->end = true;  // ends the scan; the device stays open for the next one
        result.image = std::move(image);
        if (result.image.isNull()) status = Status::Unsupported;
    }
    if (status != Status::Good) {
        result.image = QImage();
        after->close = true;
    }
    result.status = status;
    return result;
}

}  // namespace

namespace driver {

std::vector<DeviceInfo> ListDevices()
{
    Session& s = session();
    std::lock_guard g(s.lock);
    return listDevices();
}

void Scan(const ScanRequest& request, ScanProgress& progress, const Overrides& overrides,
          const std::function<void(ScanResult&&)>& answer)
{
    Session& s = session();
    std::lock_guard g(s.lock);
    Settle after;
    ScanResult result = scanLocked(s, request, progress, overrides, &after);
    progress.permille.store(1000);
    answer(std::move(result));
    settle(s, after);
}

// ----- The document feeder -----

std::vector<OfferedSource> SourcesOf(const DeviceInfo& device)
{
    Session& s = session();
    std::lock_guard g(s.lock);
    ScanProgress progress;
    ScanRequest request;
    request.device = device;
    request.acceptOtherDevice = true;
    if (openRequested(s, request, progress).status != Status::Good) return {};
    const Options o(s.handle);
    const int i = o.find(SANE_NAME_SCAN_SOURCE);
    std::vector<OfferedSource> out;
    if (i > 0) {
        const QStringList offered = o.strings(i);
        for (Source k : {Source::Flatbed, Source::Feeder, Source::FeederDuplex}) {
            const QString name = ChooseSourceName(offered, k);
            if (!name.isEmpty()) out.push_back({k, name});
        }
    }
    if (out.empty()) out.push_back({Source::Flatbed, {}});
    return out;
}

}  // namespace driver

namespace {

// True when the device now takes its pages from the feeder.
bool onFeeder(const Options& o)
{
    const int i = o.find(SANE_NAME_SCAN_SOURCE);
    const auto* d = o.desc(i);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0) return false;
    std::vector<char> buf(size_t(d->size) + 1, 0);
    if (sane_control_option(o.handle(), i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    const auto source = ClassifySource(QString::fromUtf8(buf.data()));
    return source == Source::Feeder || source == Source::FeederDuplex;
}

FeederResult scanFeederLocked(Session& s, const ScanRequest& request, ScanProgress& progress,
                              const std::vector<std::pair<QString, QString>>& overrides,
                              const std::function<bool(ScanResult&&)>& page, Settle* after)
{
    FeederResult out;
    if (!std::isfinite(request.dpi) || !(request.areaInches.width() > 0 && request.areaInches.height() > 0)) {
        out.status = Status::BadRequest;
        return out;
    }
    const Opened opened = openRequested(s, request, progress);
    if (opened.status != Status::Good) {
        out.status = opened.status;
        return out;
    }
    const DeviceInfo& device = opened.device;
    Status status = Status::Good;
    const Prepared prep = prepare(s, request, overrides);
    // A device that cannot feed (the source asked for is not there) gives its one page.
    const bool fed = onFeeder(Options(s.handle));

    int attempts = 0;
    for (;;) {
        progress.permille.store(-1);
        ++attempts;
        PageAssembler assembler;
        status = scanOnce(s, progress, assembler);
        // A busy device at the first page is tried again, as for a single scan.
        if (wantsRetry(status) && out.pages == 0 && attempts < kBusyAttempts) {
            cancelScan(s);
            if (pause(progress, kBusyPauseMs)) continue;
            status = Status::Cancelled;
        }
        if (status == Status::Good && progress.cancelled.load()) status = Status::Cancelled;
        if (status != Status::Good) break;
        ScanResult r;
        r.image = assembler.take();
        if (r.image.isNull()) {
            status = Status::Unsupported;
            break;
        }
        r.status = Status::Good;
        r.device = device;
        r.dpi = prep.dpi;
        r.areaInches = prep.area;
        r.bedInches = prep.bed;
        r.attempts = attempts;
        progress.permille.store(1000);
        ++out.pages;
        if (!page(std::move(r))) {
            status = Status::Cancelled;
            break;
        }
        if (!fed) {
            status = Status::NoDocs;
            break;
        }
    }
    // The stack ends with one cancel, once the backend's reader is safe to stop.
    after->stop = true;
    after->close = status != Status::NoDocs;
    out.status = status;
    return out;
}

}  // namespace

namespace driver {

void ScanFeeder(const ScanRequest& request, ScanProgress& progress, const Overrides& overrides,
                const std::function<bool(ScanResult&&)>& page, const std::function<void(const FeederResult&)>& answer)
{
    Session& s = session();
    std::lock_guard g(s.lock);
    Settle after;
    const FeederResult out = scanFeederLocked(s, request, progress, overrides, page, &after);
    answer(out);
    settle(s, after);
}

void Shutdown()
{
    Session& s = session();
    std::lock_guard g(s.lock);
    closeDevice(s);
    exitSane();
}

}  // namespace driver

}  // namespace imaging::sane
