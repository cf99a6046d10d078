// A stack copied from the document feeder: every page scanned at the copy's resolution
// and area, adjusted at the slider like a single copy and printed as the next page of one
// job, while the scanner reads the page after it.
#include "platform/prompter.h"
#include "forms/main_window/frmmain.h"
#include "ui_frmmain.h"

#include <QLabel>

namespace {

// However the stack ends (a conversion error included), the scanner is stopped first,
// then the job is closed with the pages printed so far.
struct StackEnd {
    ImgKitFeeder* feeder = nullptr;
    ImgKitDC job = nullptr;
    ~StackEnd()
    {
        ImgKitFeederEnd(feeder);
        if (job) ImgKitReleasePrinterDC(job);
    }
};

}  // namespace

void TfrmMain::ShowCopiedCount(int pages)
{
    // The status bar lies under the density controls; the count goes where it is read whole.
    ui->CopiedCount->setText(pages > 0 ? QStringLiteral("%1 枚コピーしました").arg(pages) : QString());
}

void TfrmMain::FeederCopy(bool mono, bool blackAndWhite)
{
    const ::ScanParams request = ScanParams;
    int pages = 0;
    int32_t status = 0;
    bool stopped = false;  // the adjustment was aborted, or the page could not be shaped
    {
        StackEnd stack;
        stack.feeder = ImgKitFeederStart(this, &request);
        for (;;) {
            ::ScanParams page = request;
            const ImgHandle acquired = ImgKitFeederNext(stack.feeder, &page);
            status = page.Status;
            if (!AcquireScan(acquired, mono)) break;
            ScanParams = page;
            // An aborted adjustment ends the stack there; that page is not printed.
            if (!DensityOrCopy(blackAndWhite) || !PrintWorkImage(stack.job, ImgKitGetPrinterStreamDC)) {
                stopped = true;
                break;
            }
            ImgKitFeederCopied(stack.feeder, ++pages);
        }
    }
    if (pages == 0) {
        ScanParams.Status = status;
        // Nothing copied: as for a failed scan, the message, and nothing else changes.
        if (!stopped) ui::prompter().message(ScanFailedText(), ui::applicationTitle(), ui::Icon::None);
        return;
    }
    ShowOrHideAfterScan();
    EnableImageButtons();
    ShowCopiedCount(pages);
    // A stack that ended on a fault (a jam, a device gone) rather than an empty feeder or
    // the stop button: what was read is printed, and the fault is said.
    if (!stopped && status != kImgKitFeederEmpty && status != kImgKitScanStopped)
        ui::prompter().message(ScanFailedText(), ui::applicationTitle(), ui::Icon::None);
}
