/*
 * Runs scans and device queries through RunWithProgress, so that callers get an ordinary return
 * value while a progress window may be up. A scan's request, progress and result sit in one shared
 * ScanJob, used by the worker and by the window's callbacks. When the remembered scanner is
 * missing, the replacement is named to the user before it is used. ScanWithProgress learns of the
 * missing scanner from a scan that failed, CheckRememberedDevice from a listing made beforehand,
 * and toldDeviceGone ties the two together.
 */
#include "imaging/scan/scan_job.h"

#include "imaging/imgkit.h"
#include "imaging/dialogs/progress_window.h"
#include "platform/prompter.h"

#include <memory>

namespace imaging {

QString ScanCaption() { return QStringLiteral("スキャン中"); }
QString ScanMessage() { return QStringLiteral("原稿を読み込んでいます…"); }

namespace {

// What a scan's worker shares with the window that waits for it.
struct ScanJob {
    sane::ScanRequest request;
    sane::ScanProgress progress;
    sane::ScanResult result;
};

sane::ScanResult runScan(QWidget* parent, const sane::ScanRequest& request, const QString& caption,
                         const QString& message)
{
    // Each callback below copies this pointer, so the job lives as long as the last of them. The
    // result is read only after RunWithProgress has returned.
    auto job = std::make_shared<ScanJob>();
    job->request = request;
    ProgressOptions options;
    options.cancellable = true;
    options.showAfterMs = 0;
    // A scanner process that does not answer the cancel within its few seconds is ended
    // by the scan itself, which then fails: the window waits for the worker.
    options.onCancel = [job] { sane::CancelScan(job->progress); };
    options.permille = [job] { return job->progress.permille.load(); };
    const bool finished = RunWithProgress(
        parent, caption, message, [job] { job->result = sane::Scan(job->request, job->progress); }, options);
    sane::ScanResult result = std::move(job->result);
    // Only Good is overwritten: a scan that ended with Jammed, say, keeps that status even when
    // the user also cancelled.
    if (!finished && result.status == sane::Status::Good) {  // cancelled as the last byte arrived
        result.status = sane::Status::Cancelled;
        result.image = QImage();
    }
    return result;
}

// Set by either route to the notice, so a warning given for the feeder also spares the next single
// scan, and the other way round.
bool toldDeviceGone = false;  // once per run

void tellDeviceGone(const sane::DeviceInfo& was, const sane::DeviceInfo& now)
{
    platform::prompter().message(QStringLiteral("前回選んだスキャナ「%1」が見つかりません。\r\n代わりに「%2」で読み込みます。")
                                     .arg(DeviceLabel(was), DeviceLabel(now)),
                                 platform::applicationTitle(), platform::Icon::Warning);
    toldDeviceGone = true;
}

}  // namespace

sane::ScanResult ScanWithProgress(QWidget* parent, const sane::ScanRequest& request,
                                  const QString& caption, const QString& message)
{
    sane::ScanRequest r = request;
    // Once the user has been told, the first attempt may already take another scanner, which saves
    // a failed run.
    r.acceptOtherDevice = r.acceptOtherDevice || toldDeviceGone;
    sane::ScanResult result = runScan(parent, r, caption, message);
    if (result.status != sane::Status::DeviceGone) return result;
    // The remembered scanner is not there: a page from another comes only after the user
    // has been told which one, once in a run.
    tellDeviceGone(request.device, result.device);
    r.acceptOtherDevice = true;
    return runScan(parent, r, caption, message);
}

void CheckRememberedDevice(QWidget* parent, sane::ScanRequest* request)
{
    // The listing can be slow, so it is made only when there is a remembered name to look for and
    // the notice is still due.
    if (!toldDeviceGone && !request->device.name.isEmpty()) {
        const auto devices = ListDevicesWithProgress(parent);
        const sane::DeviceChoice choice = sane::ChooseDevice(devices, request->device.name, request->device.vendor,
                                                             request->device.model);
        // With an index below zero there is no replacement to name, so nothing is said and the
        // scan itself reports the failure.
        if (choice.index >= 0 && !choice.remembered) tellDeviceGone(request->device, devices[size_t(choice.index)]);
    }
    request->acceptOtherDevice = true;
}

QString DeviceLabel(const sane::DeviceInfo& device)
{
    // The two-argument arg fills both places in one pass, so a "%2" inside a vendor name stays
    // text. Vendor "Maker" and model "M1" give "Maker M1"; two empty strings leave a lone space,
    // which trimmed() removes so that the name is used alone.
    const QString model = QStringLiteral("%1 %2").arg(device.vendor, device.model).trimmed();
    if (model.isEmpty()) return device.name;
    return QStringLiteral("%1 (%2)").arg(model, device.name);
}

void ForgetDeviceGoneNotice() { toldDeviceGone = false; }

std::vector<sane::DeviceInfo> ListDevicesWithProgress(QWidget* parent)
{
    auto devices = std::make_shared<std::vector<sane::DeviceInfo>>();
    ProgressOptions options;
    options.cancellable = false;
    options.showAfterMs = 300;
    RunWithProgress(parent, QStringLiteral("スキャナの選択"), QStringLiteral("スキャナを探しています…"),
                    [devices] { *devices = sane::ListDevices(); }, options);
    return *devices;
}

std::vector<sane::OfferedSource> SourcesWithProgress(QWidget* parent, const sane::DeviceInfo& device)
{
    std::vector<sane::OfferedSource> sources;
    ProgressOptions options;
    options.cancellable = false;
    options.showAfterMs = 300;
    RunWithProgress(
        parent, QStringLiteral("スキャナの選択"), QStringLiteral("スキャナを調べています…"),
        [&] { sources = sane::OfferedSourcesOf(device); }, options);
    return sources;
}

}  // namespace imaging
