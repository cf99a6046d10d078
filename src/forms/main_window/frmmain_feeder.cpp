// A stack copied from the document feeder: every page scanned at the copy's resolution
// and area, adjusted at the slider like a single copy and printed as the next page of one
// job, while the scanner reads the page after it.
#include "forms/main_window/frmmain.h"

#include "forms/main_window/stack_end.h"
#include "logic/duplex_plan.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"

#include <QLabel>
#include <utility>

void TfrmMain::ShowCopiedCount(int pages, int skipped)
{
    // The status bar lies under the density controls; the count goes where it is read whole.
    if (pages <= 0)
        ui->CopiedCount->clear();
    else if (skipped <= 0)
        ui->CopiedCount->setText(QStringLiteral("%1 枚コピーしました").arg(pages));
    else
        ui->CopiedCount->setText(QStringLiteral("%1 枚コピー・白紙%2枚").arg(pages).arg(skipped));
}

void TfrmMain::UprightFeederSide(ImgHandle acquired, int side) const
{
    // The source is asked last: it is read from the scanner's settings.
    if (acquired != 0 && copier::FeederBackTurns(side, CopierChoices.binding() == copier::Binding::Short) &&
        ImgKitScanSource() == 2)
        ImgKitTurnHalf(acquired);
}

void TfrmMain::FeederCopy(bool mono, bool blackAndWhite)
{
    if (CombinesOriginals() && !CopierChoices.idCard()) return CombinedFeederCopy(mono, blackAndWhite);
    const ::ScanParams request = ScanParams;
    int pages = 0;
    int skipped = 0;  // blank pages left out
    int32_t status = 0;
    bool stopped = false;  // the adjustment was aborted, or the page could not be shaped
    // Sheets printed on both sides from a feeder that reads both sides: a blank side stays
    // as an empty one, so that the other keeps its place, and a sheet blank on both sides
    // goes (its blank front waits for its back).
    const bool keepSheets = CopierChoices.twoSidedPrints() && ImgKitScanSource() == 2;
    bool blankFrontWaits = false;
    int side = 0;  // of the stack, from 0: even the fronts
    {
        StackEnd stack;
        const auto emptySide = [&] {
            if (!stack.job) {
                stack.job = ImgKitGetPrinterStreamDC();
                if (!ApplyCopierLayout(stack.job)) return false;
            }
            if (ImgKitPrintStart(stack.job, 0)) ImgKitPrintEnd(stack.job);
            return true;
        };
        stack.feeder = ImgKitFeederStart(this, &request);
        for (;; ++side) {
            ::ScanParams page = request;
            const ImgHandle acquired = ImgKitFeederNext(stack.feeder, &page);
            status = page.Status;
            if (status == kScanStatusGood) UprightFeederSide(acquired, side);
            if (!AcquireScan(acquired, mono)) break;
            ScanParams = page;
            // An aborted adjustment ends the stack there; that page is not printed.
            if (!DensityOrCopy(blackAndWhite)) {
                stopped = true;
                break;
            }
            // Blank pages are judged after the density step, inside a margin of 5 mm.
            const bool front = side % 2 == 0;
            if (CopierChoices.skipBlank() && ImgKitBlankPage(WorkImage, int(page.Dpi * 5 / 25.4f)) == 1) {
                ImgKitFeederSkipped(stack.feeder, ++skipped);
                if (keepSheets && front) blankFrontWaits = true;
                if (keepSheets && !front && !std::exchange(blankFrontWaits, false) && !emptySide()) {
                    stopped = true;
                    break;
                }
                continue;
            }
            if (keepSheets && !front && std::exchange(blankFrontWaits, false) && !emptySide()) {
                stopped = true;
                break;
            }
            if (!PrintWorkImage(stack.job, ImgKitGetPrinterStreamDC)) {
                stopped = true;
                break;
            }
            ImgKitFeederCopied(stack.feeder, ++pages);
        }
    }
    EndStack(pages, skipped, stopped, status);
}

// The end of a stack, the same for pages and combined sheets: the count, or why there is
// nothing; a stack that ended on a fault (a jam, a device gone) rather than an empty
// feeder or the stop button prints what was read, and the fault is said.
void TfrmMain::EndStack(int copied, int skipped, bool stopped, int32_t status)
{
    if (copied == 0 && skipped > 0 && !stopped) {
        ui::prompter().message(QStringLiteral("白紙のページだけでした（%1 枚）。").arg(skipped), ui::applicationTitle(),
                               ui::Icon::None);
        return;
    }
    if (copied == 0) {
        ScanParams.Status = status;
        // Nothing copied: as for a failed scan, the message, and nothing else changes.
        if (!stopped) ui::prompter().message(ScanFailedText(), ui::applicationTitle(), ui::Icon::None);
        return;
    }
    ShowOrHideAfterScan();
    EnableImageButtons();
    ShowCopiedCount(copied, skipped);
    if (!stopped && status != kScanStatusFeederEmpty && status != kScanStatusCancelled)
        ui::prompter().message(ScanFailedText(), ui::applicationTitle(), ui::Icon::None);
}
