// 集約 and the ID-card copy: the originals scanned one after another (on the flatbed with a
// question between them, from the feeder as they come, or the sides of two passes),
// composed on one sheet at the scan's resolution and printed at 100 % of the sheet. The
// sheet becomes the image held, as a scan would: ScanImage the sheet as composed,
// WorkImage the sheet after the density pass.
#include "forms/main_window/frmmain.h"

#include "forms/choice_dialog.h"
#include "forms/form.h"
#include "forms/main_window/stack_end.h"
#include "imaging/pixel_access.h"
#include "logic/combine_sheet.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"

#include <QLabel>
#include <cmath>

namespace {

// Owns the originals of a sheet until they are composed.
struct Originals {
    std::vector<ImgHandle> handles;
    ~Originals() { clear(); }
    void clear()
    {
        for (ImgHandle h : handles) ImgKitMemFree(h);
        handles.clear();
    }
    std::vector<QImage> images() const
    {
        std::vector<QImage> out;
        for (ImgHandle h : handles) out.push_back(imaging::Get(h).value_or(QImage()));
        return out;
    }
};

}  // namespace

bool TfrmMain::CombinesOriginals() const
{
    return ShortMode != app::kShortModeCompact && (CopierChoices.idCard() || CopierChoices.combine() > 1);
}

QSizeF TfrmMain::SheetMm() const { return QSizeF(ReadWidthInch * 25.4, ReadHeightInch * 25.4); }

copy::PrintInputs TfrmMain::SheetPrintInputs() const
{
    // The sheet is printed as a copy of the sheet at 100 %, whatever the zoom says.
    copy::PrintInputs in = CurrentPrintInputs();
    const app::PrintSize same = app::DerivePrintSize(ReadWidthInch, ReadHeightInch, 100, ReadSizeMode);
    in.printWidth = same.width;
    in.printHeight = same.height;
    in.zoomMode = app::kZoomSameSize;
    in.zoomVPct = in.zoomHPct = 100;
    in.centimetresOn = false;
    return in;
}

bool TfrmMain::HoldSheet(const copy::Sheet& sheet, bool mono, bool blackAndWhite)
{
    const ImgHandle made = imaging::Store(sheet.image);
    if (made == 0) {
        ui::prompter().message(QStringLiteral("イメージ処理に失敗（No3)"), ui::applicationTitle(), ui::Icon::None);
        return false;
    }
    ScanParams.Status = kScanStatusGood;
    AcquireScan(made, mono);
    SheetHeld = true;
    // The ratio used, where a stack's count is said (the zoom's label keeps the zoom).
    ui->CopiedCount->setText(QStringLiteral("%1：%2%").arg(CopierChoices.idCard() ? QStringLiteral("IDカード")
                                                                                    : QStringLiteral("集約"))
                                .arg(std::lround(sheet.scale * 100)));
    // A black-and-white sheet is composed in grey: the pass makes it two-level, also with
    // the slider at 標準.
    return blackAndWhite ? DensityAdjust(true) : DensityOrCopy(false);
}

void TfrmMain::FinishSheetCopy()
{
    ShowOrHideAfterScan();
    BitBtn1Click(this);
    EnableImageButtons();
}

void TfrmMain::CombinedFlatbedCopy(bool mono, bool blackAndWhite)
{
    const int perSheet = CopierChoices.combine();
    Originals originals;
    for (;;) {
        const ImgHandle acquired = ImgKitScanEasy(this, &ScanParams);
        if (ScanParams.Status != kScanStatusGood || acquired == 0) {
            ImgKitMemFree(acquired);
            ui::prompter().message(ScanFailedText(), ui::applicationTitle(), ui::Icon::None);
            return;
        }
        originals.handles.push_back(acquired);
        const int read = int(originals.handles.size());
        if (read == perSheet) break;
        const int answer = TChoiceDialog::Ask(
            this, QStringLiteral("次の原稿をセットしてください（%1/%2）").arg(read + 1).arg(perSheet),
            {QStringLiteral("読み取り"), QStringLiteral("ここまでで印刷"), QStringLiteral("キャンセル")});
        if (answer == 1) break;
        if (answer != 0) return;  // キャンセル: nothing is printed, nothing changes
    }
    const copy::Sheet sheet =
        copy::CombinedSheet(originals.images(), SheetMm(), ScanParams.Dpi, perSheet,
                            CopierChoices.combineColumns() ? copy::CombineOrder::Columns : copy::CombineOrder::Rows,
                            CopierChoices.combineBorder());
    originals.clear();
    if (!HoldSheet(sheet, mono, blackAndWhite)) return;
    FinishSheetCopy();
}

void TfrmMain::IdCardCopy(bool mono, bool blackAndWhite)
{
    // Both sides from the card's area of the bed, front first.
    const QRectF area = copy::IdCardScanArea(CopierChoices.idCardOffsetMm());
    ScanParams.Left = float(area.left() / 25.4);
    ScanParams.Top = float(area.top() / 25.4);
    ScanParams.Right = float(area.right() / 25.4);
    ScanParams.Bottom = float(area.bottom() / 25.4);
    Originals sides;
    for (int side = 0; side < 2; ++side) {
        if (side == 1 &&
            TChoiceDialog::Ask(this, QStringLiteral("カードを裏返してください"),
                               {QStringLiteral("読み取り"), QStringLiteral("キャンセル")}) != 0)
            return;  // キャンセル after the front: nothing is printed
        const ImgHandle acquired = ImgKitScanEasy(this, &ScanParams);
        if (ScanParams.Status != kScanStatusGood || acquired == 0) {
            ImgKitMemFree(acquired);
            ui::prompter().message(ScanFailedText(), ui::applicationTitle(), ui::Icon::None);
            return;
        }
        sides.handles.push_back(acquired);
    }
    const std::vector<QImage> images = sides.images();
    const copy::Sheet sheet = copy::IdCardSheet(images[0], images[1], SheetMm(), ScanParams.Dpi);
    sides.clear();
    if (!HoldSheet(sheet, mono, blackAndWhite)) return;
    FinishSheetCopy();
}

void TfrmMain::CombinedFeederCopy(bool mono, bool blackAndWhite)
{
    // As a plain stack (frmmain_feeder.cpp), with every sheet composed of the next
    // originals in the feeder's order; the last sheet takes what is left.
    const ::ScanParams request = ScanParams;
    const int perSheet = CopierChoices.combine();
    const auto order = CopierChoices.combineColumns() ? copy::CombineOrder::Columns : copy::CombineOrder::Rows;
    int sheets = 0, read = 0, skipped = 0;
    int side = 0;  // of the stack, from 0: odd the backs of a feeder that reads both sides
    int32_t status = 0;
    bool stopped = false;  // the adjustment was aborted, or the sheet could not be made
    {
        StackEnd stack;
        stack.feeder = ImgKitFeederStart(this, &request);
        Originals originals;
        for (bool end = false; !end;) {
            ::ScanParams page = request;
            const ImgHandle acquired = ImgKitFeederNext(stack.feeder, &page);
            status = page.Status;
            if (status == kScanStatusGood) UprightFeederSide(acquired, side++);
            // A blank original is left out before it takes a cell, inside a margin of 5 mm.
            if (status == kScanStatusGood && acquired != 0 && CopierChoices.skipBlank() &&
                ImgKitBlankPage(acquired, int(page.Dpi * 5 / 25.4f)) == 1) {
                ImgKitMemFree(acquired);
                ImgKitFeederSkipped(stack.feeder, ++skipped);
                continue;
            }
            if (status == kScanStatusGood && acquired != 0) {
                originals.handles.push_back(acquired);
                ScanParams = page;
                ++read;
            } else {
                ImgKitMemFree(acquired);
                end = true;
            }
            if (originals.handles.empty() || (!end && int(originals.handles.size()) < perSheet)) continue;
            const copy::Sheet sheet = copy::CombinedSheet(originals.images(), SheetMm(), request.Dpi, perSheet, order,
                                                          CopierChoices.combineBorder());
            originals.clear();
            if (!HoldSheet(sheet, mono, blackAndWhite) || !PrintWorkImage(stack.job, ImgKitGetPrinterStreamDC)) {
                stopped = true;
                break;
            }
            ++sheets;
            ImgKitFeederCopied(stack.feeder, read);
        }
    }
    EndStack(sheets, skipped, stopped, status);
}

void TfrmMain::CombinedSidesCopy(std::vector<ScopedImage> sides, bool mono, bool blackAndWhite)
{
    // As a feeder's stack: the next originals make each sheet, the last takes what is left,
    // all in one job; a blank original is left out before it takes a cell.
    const double dpi = ScanParams.Dpi;
    const int perSheet = CopierChoices.combine();
    const auto order = CopierChoices.combineColumns() ? copy::CombineOrder::Columns : copy::CombineOrder::Rows;
    int sheets = 0, skipped = 0;
    {
        StackEnd stack;
        Originals originals;
        for (size_t i = 0; i < sides.size(); ++i) {
            if (CopierChoices.skipBlank() && ImgKitBlankPage(sides[i].get(), int(dpi * 5 / 25.4)) == 1)
                ++skipped;
            else
                originals.handles.push_back(sides[i].release());
            const bool last = i + 1 == sides.size();
            if (originals.handles.empty() || (!last && int(originals.handles.size()) < perSheet)) continue;
            const copy::Sheet sheet =
                copy::CombinedSheet(originals.images(), SheetMm(), dpi, perSheet, order, CopierChoices.combineBorder());
            originals.clear();
            if (!HoldSheet(sheet, mono, blackAndWhite) || !PrintWorkImage(stack.job, ImgKitGetPrinterStreamDC)) break;
            ++sheets;
        }
    }
    if (sheets == 0) {
        if (skipped > 0)
            ui::prompter().message(QStringLiteral("白紙のページだけでした（%1 枚）。").arg(skipped),
                                   ui::applicationTitle(), ui::Icon::None);
        return;
    }
    ShowOrHideAfterScan();
    EnableImageButtons();
    ShowCopiedCount(sheets, skipped);
}
