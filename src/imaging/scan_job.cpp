/*
 * The functions that take a parent widget hand RunWithProgress a lambda that fills a local
 * variable, and return that variable afterwards. The lambdas capture by reference, so
 * RunWithProgress must not return while the work still runs. Only a scan can be cancelled: its
 * window and its worker share one ScanProgress, through which cancel requests go in and the
 * permille comes out.
 */
#include "imaging/scan_job.h"

#include "imaging/imgkit.h"
#include "imaging/progress_window.h"

namespace imaging {

QString ScanCaption() { return QStringLiteral("スキャン中"); }
QString ScanMessage() { return QStringLiteral("原稿を読み込んでいます…"); }

sane::ScanResult ScanWithProgress(QWidget* parent, const sane::ScanRequest& request,
                                  const QString& caption, const QString& message)
{
    sane::ScanProgress progress;
    sane::ScanResult result;
    ProgressOptions options;
    options.cancellable = true;
    // The window is due at once here; the device queries below use 300 ms, so that a quick answer
    // can come without it.
    options.showAfterMs = 0;
    options.onCancel = [&progress] { sane::CancelScan(progress); };
    options.onCancelOverdue = [&progress] { sane::ForceCancel(progress); };
    options.permille = [&progress] { return progress.permille.load(); };
    const bool finished = RunWithProgress(
        parent, caption, message, [&] { result = sane::Scan(request, progress); }, options);
    // A scan that failed by itself keeps its own status, so the caller still learns the cause.
    if (!finished && result.status == kScanStatusGood) {  // cancelled as the last byte arrived
        result.status = kScanStatusCancelled;
        result.image = QImage();
    }
    return result;
}

std::vector<sane::DeviceInfo> ListDevicesWithProgress(QWidget* parent)
{
    std::vector<sane::DeviceInfo> devices;
    ProgressOptions options;
    options.cancellable = false;
    options.showAfterMs = 300;
    RunWithProgress(parent, QStringLiteral("スキャナの選択"), QStringLiteral("スキャナを探しています…"),
                    [&] { devices = sane::ListDevices(); }, options);
    return devices;
}

std::vector<sane::Source> SourcesWithProgress(QWidget* parent, const sane::DeviceInfo& device)
{
    std::vector<sane::Source> sources;
    ProgressOptions options;
    options.cancellable = false;
    options.showAfterMs = 300;
    RunWithProgress(parent, QStringLiteral("スキャナの選択"), QStringLiteral("スキャナを調べています…"),
                    [&] { sources = sane::SourcesOf(device); }, options);
    return sources;
}

}  // namespace imaging
