// Scanning: the easy scan without a dialog, the scan with our own scan dialog, and the
// scanner selection.
#include "imaging/imgkit.h"

#include "imaging/dialogs/device_list_dialog.h"
#include "imaging/dialogs/scan_dialog.h"
#include "imaging/images/image_store.h"
#include "imaging/images/memory_limit.h"
#include "imaging/scan/demo_scanner.h"
#include "imaging/scan/scan_job.h"
#include "imaging/scan/scan_kind.h"
#include "imaging/scan/scanner_config.h"
#include "platform/debug_log.h"
#include "platform/prompter.h"

#include <QCoreApplication>
#include <cmath>

namespace {

// The SANE session ends with the program.
void registerShutdown()
{
    // Set only once an application object exists, so a call made before that leaves the
    // registration to a later one. After that, further calls do nothing, and the shutdown routine
    // is added a single time.
    static bool done = false;
    if (done || !QCoreApplication::instance()) return;
    done = true;
    qAddPostRoutine([] { imaging::sane::Shutdown(); });
    imaging::UseDemoScannerPage();  // the demonstration scanner of `make run`, if asked for
}

// A device found again under a new name (another USB port) is remembered by it.
void rememberName(const imaging::sane::DeviceInfo& used)
{
    // Loads the stored settings afresh and replaces only the device. An empty stored name means
    // that no scanner was chosen, so the one used is not made the choice. A different vendor or
    // model is another scanner and leaves the choice alone too.
    imaging::ScannerConfig c = imaging::LoadScannerConfig();
    if (c.device.name.isEmpty() || c.device.name == used.name) return;
    if (c.device.vendor != used.vendor || c.device.model != used.model) return;
    c.device = used;
    imaging::SaveScannerConfig(c);
}

// A page beyond what this machine's memory holds is said as such; the caller's own
// failure handling follows.
void tellTooLarge()
{
    // Decimal megabytes, rounded down: a limit of 2,147,483,648 bytes is shown as 2147 MB.
    const qint64 mb = imaging::MaxImageBytes() / 1'000'000;
    platform::prompter().message(QStringLiteral("読み込む範囲が大きすぎて、画像がメモリに収まりません。\r\n"
                                          "1 枚の画像は %1 MB までです。範囲か解像度を小さくしてください。")
                               .arg(mb),
                           platform::applicationTitle(), platform::Icon::Warning);
}

// Turns a scan result into a handle and a status, for both the easy scan and the dialog scan. The
// status is written first, so it is set on each way out; a good scan whose image cannot be stored
// changes it to kScanStatusTooLarge and returns 0.
ImgHandle finish(const imaging::sane::ScanResult& r, ScanParams* params)
{
    params->Status = int32_t(r.status);
    if (r.status == imaging::sane::Status::TooLarge) tellTooLarge();
    if (r.status != imaging::sane::Status::Good) {
        qCDebug(lcMirabo) << "scan failed with status" << int(r.status);
        return 0;
    }
    rememberName(r.device);
    const ImgHandle h = imaging::Store(r.image);
    if (!h) params->Status = kScanStatusTooLarge;
    return h;
}

// The manual copy stops without a word of its own when the scanner fails, so the
// library says why first; a cancel by the user needs no word.
void tellScannerFailed(imaging::sane::Status status)
{
    using imaging::sane::Status;
    // ImgKitScan has already shown the message for TooLarge, so a second one is held back here.
    if (status == Status::Cancelled || status == Status::TooLarge) return;
    // Not found, found but not opened, or opened and the preview's read failed.
    QString text;
    if (status == Status::NoDevice)
        text = QStringLiteral("スキャナが見つかりません。");
    else if (status == Status::CannotOpen || status == Status::DeviceGone)
        text = QStringLiteral("スキャナを開けませんでした。\r\n接続と電源を確かめてください。");
    else
        text = QStringLiteral("プレビューの読み込みに失敗しました。\r\nスキャナは開けましたが、画像を読み取れませんでした。");
    platform::prompter().message(text, platform::applicationTitle(), platform::Icon::Warning);
}

}  // namespace

// Scans with the remembered device and the caller's area and resolution. Of params only Status is
// written; the source stays at the request's default, since the configured one is not read here.
ImgHandle ImgKitScanEasy(QWidget* window, ScanParams* params)
{
    if (!params) return 0;
    registerShutdown();
    imaging::sane::ScanRequest r;
    if (!imaging::scan::ModeOfKind(params->Kind, &r.mode)) {
        params->Status = kScanStatusBadRequest;
        return 0;
    }
    r.device = imaging::LoadScannerConfig().device;
    r.dpi = params->Dpi;
    r.areaInches = QRectF(QPointF(params->Left, params->Top), QPointF(params->Right, params->Bottom));
    const auto result = imaging::ScanWithProgress(window, r, imaging::ScanCaption(), imaging::ScanMessage());
    return finish(result, params);
}

ImgHandle ImgKitScan(QWidget* window, ScanParams* params)
{
    if (!params) return 0;
    registerShutdown();
    imaging::ScannerConfig config = imaging::LoadScannerConfig();
    // A resolution above 0 and up to 4800 is rounded to a whole number, 299.6 to 300; anything
    // else, such as 0 or 6000, falls back to the one last used in the dialog.
    const int dpi = params->Dpi > 0 && params->Dpi <= 4800 ? int(std::lround(params->Dpi)) : config.dialogDpi;
    imaging::ScanDialog dialog(window, config.device, config.dialogMode, dpi);
    // The preview is read before the dialog is shown, so a scanner that fails ends the call with a
    // message and no dialog.
    const imaging::sane::Status preview = dialog.runPreview();
    if (preview != imaging::sane::Status::Good) {
        if (preview == imaging::sane::Status::TooLarge) tellTooLarge();
        tellScannerFailed(preview);
        params->Status = int32_t(preview);
        return 0;
    }
    if (platform::prompter().showModal(&dialog) != QDialog::Accepted) {
        params->Status = kScanStatusCancelled;
        return 0;
    }
    imaging::sane::ScanRequest r;
    r.device = config.device;
    imaging::scan::ModeOfKind(dialog.mode(), &r.mode);
    r.dpi = dialog.dpi();
    r.areaInches = dialog.selectionInches();
    const auto result = imaging::ScanWithProgress(window, r, imaging::ScanCaption(), imaging::ScanMessage());
    const ImgHandle h = finish(result, params);
    if (!h) return 0;
    // The caller gets the area and resolution reported by the scan, not those asked for. They are
    // written only on success; after a failure or a cancel only Status has changed.
    params->Left = float(result.areaInches.left());
    params->Top = float(result.areaInches.top());
    params->Right = float(result.areaInches.right());
    params->Bottom = float(result.areaInches.bottom());
    params->Dpi = float(result.dpi);
    // Loaded again because finish() may have saved the device under a new name; saving the copy
    // from the start of the call would bring the old name back.
    config = imaging::LoadScannerConfig();
    config.dialogMode = dialog.mode();
    config.dialogDpi = dialog.dpi();
    imaging::SaveScannerConfig(config);
    return h;
}

int ImgKitScanSelect(QWidget* window)
{
    registerShutdown();
    const auto devices = imaging::ListDevicesWithProgress(window);
    if (devices.empty()) {
        platform::prompter().message(QStringLiteral("スキャナが見つかりません。"),
                                     platform::applicationTitle(), platform::Icon::Warning);
        return 0;
    }
    imaging::ScannerConfig config = imaging::LoadScannerConfig();
    // Finds the remembered scanner in the fresh list by name, vendor and model, so that the dialog
    // opens with it selected.
    const int current = imaging::sane::ChooseDevice(devices, config.device.name, config.device.vendor,
                                                    config.device.model).index;
    imaging::DeviceListDialog dialog(window, devices, current);
    dialog.setSelectedSource(config.source);
    dialog.setSourceLookup([window](const imaging::sane::DeviceInfo& d) { return imaging::SourcesWithProgress(window, d); });
    imaging::OfferPrinters(dialog);
    if (platform::prompter().showModal(&dialog) != QDialog::Accepted) return 0;
    const int chosen = dialog.selectedIndex();
    // Checked before the cast to size_t, which would turn -1 into a huge index.
    if (chosen < 0) return 0;
    // The index counts in the same list that the dialog was given. Device and source are saved
    // together, and only after the dialog is accepted, so a cancel leaves the stored choice as it
    // was.
    config.device = devices[size_t(chosen)];
    config.source = dialog.selectedSource();
    imaging::SaveScannerConfig(config);
    imaging::KeepPrinterChoice(dialog);
    return 1;
}
