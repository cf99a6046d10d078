// The copy handlers: black and white, reduced colour, colour and the manual copy, the
// scanner selection, the density button and the abort of the density adjustment.
#include "forms/main_window/frmmain.h"

#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "forms/printimage.h"
#include "logic/convert.h"
#include "logic/scan_area.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"

#include <QLabel>

QString TfrmMain::ScanFailedText() { return QStringLiteral("データの取り込みに失敗しました"); }

bool TfrmMain::AcquireScan(ImgHandle acquired, bool mono)
{
    // A failed scan replaces nothing: the image held before stays whole, also the
    // acquired original that effects are undone from.
    if (ScanParams.Status != kScanStatusGood || acquired == 0) {
        ImgKitMemFree(acquired);
        return false;
    }
    ImgKitMemFree(ScanImage);
    ScanImage = acquired;
    MonoImage = mono;
    SheetHeld = false;
    ShowCopiedCount(0);
    return true;
}

bool TfrmMain::DensityOrCopy(bool blackAndWhite)
{
    if (ui->TrackBar1->value() != 0 || copy::LookChangesPixels(CurrentCopyLook(), blackAndWhite))
        return DensityAdjust(blackAndWhite);
    WorkImageFromScan();
    return true;
}

void TfrmMain::ShowOrHideAfterScan()
{
    if (ShowOnScan) {
        PrintImage->ShowImage();
    } else {
        PrintImage->hide();
        ui->BitBtn6->setEnabled(true);
    }
}

void TfrmMain::EnableImageButtons()
{
    ui->BitBtn1->setEnabled(true);
    ui->BitBtn5->setEnabled(true);
    ui->BitBtn8->setEnabled(true);
    ui->EffectButton->setEnabled(true);
}

void TfrmMain::AutomaticCopy(int16_t kind, int32_t dpi, bool mono, bool blackAndWhite)
{
    ScanParams = ::ScanParams{};
    ScanParams.Kind = kind;
    ScanParams.Dpi = static_cast<float>(dpi);
    ScanParams.Left = 0;
    ScanParams.Top = 0;
    ScanParams.Right = ReadWidthInch;
    ScanParams.Bottom = ReadHeightInch;
    StatusPanel(1)->clear();  // the pages of the last stack
    // Two-sided originals on a scanner that reads one side are read in two passes.
    if (CopierChoices.twoSidedOriginals() && ImgKitScanSource() != 2) {
        ManualDuplexCopy(mono, blackAndWhite);
        return;
    }
    // With the document feeder chosen, one press copies the whole stack.
    if (ImgKitScanSource() != 0) {
        FeederCopy(mono, blackAndWhite);
        return;
    }
    // The ID card and 集約 on the flatbed: several scans, one sheet.
    if (ShortMode != app::kShortModeCompact && CopierChoices.idCard()) return IdCardCopy(mono, blackAndWhite);
    if (CombinesOriginals()) return CombinedFlatbedCopy(mono, blackAndWhite);
    ImgKitReleaseSpareMemory();  // the page is read while the held one stays
    const ImgHandle acquired = ImgKitScanEasy(this, &ScanParams);
    if (!AcquireScan(acquired, mono)) {
        ui::prompter().message(ScanFailedText(), ui::applicationTitle(), ui::Icon::None);
        return;
    }
    // An aborted adjustment ends the copy: nothing is printed and no button changes.
    if (!DensityOrCopy(blackAndWhite)) return;
    // The page held before is given up now: its buffer goes, before the print.
    ImgKitReleaseSpareMemory();
    ShowOrHideAfterScan();
    BitBtn1Click(this);
    EnableImageButtons();
}

void TfrmMain::CopyStartClick(QObject*)
{
    // A black-and-white copy with the slider away from "標準" is scanned in grey at the
    // reduced-colour resolution and made two-level by the adjustment; the compact
    // window ignores the slider. A photograph (写真, 文字/写真) is scanned in grey at the
    // black-and-white resolution, where its dots are as fine as the text's.
    // A sheet of several originals is composed in grey too and made two-level as a whole,
    // so that reduced lines and dots keep their darkness.
    if (ShortMode != app::kShortModeCompact &&
        (CopierChoices.original() != copier::Original::Text || CombinesOriginals()))
        AutomaticCopy(kScanGrey, BW_Dpi, true, true);
    else if (ui->TrackBar1->value() == 0 || ShortMode == app::kShortModeCompact)
        AutomaticCopy(kScanBlackAndWhite, BW_Dpi, true, true);
    else
        AutomaticCopy(kScanGrey, Harf_Dpi, true, true);
}

void TfrmMain::BitBtn2Click(QObject* Sender)
{
    if (ui::tagOf(Sender) == 0)
        AutomaticCopy(kScanGrey, Harf_Dpi, false, false);
    else
        AutomaticCopy(ColorQualityHigh ? kScanColourHigh : kScanColourDraft, Color_Dpi, false, false);
}

void TfrmMain::BitBtn4Click(QObject*)
{
    ScanParams = ::ScanParams{};
    ImgKitReleaseSpareMemory();
    const ImgHandle acquired = ImgKitScan(this, &ScanParams);
    // Not acquired or cancelled: nothing is shown and nothing changes.
    if (!AcquireScan(acquired, false)) return;
    if (!DensityOrCopy(false)) return;
    ImgKitReleaseSpareMemory();
    ShowOrHideAfterScan();

    // The read size becomes the scanned area, kept in whole hundredths of a centimetre.
    const copy::ScannedArea area = copy::AreaOfScan(ScanParams);
    ReadSizeMode = app::kReadFree;
    SetFreeReadCm(area.heightCm, area.widthCm);
    ReadWidthInch = area.widthInch;
    ReadHeightInch = area.heightInch;
    DerivePrintSize();
    ui->Paper_Label->setText(FreeReadCmLabel());

    BitBtn1Click(ui->BitBtn4);
    EnableImageButtons();
    if (!ui->CheckBox2->isHidden() && ui->CheckBox2->isChecked() && ZoomAspectFixed) ProportionalCmStep();
}

void TfrmMain::BitBtn7Click(QObject*) { ImgKitScanSelect(this); }

void TfrmMain::ConcSetup(QObject*)
{
    const bool held = ui->BitBtn8->isEnabled();
    if (held) ImgKitImageInfo(ScanImage, &ImageInfo);
    if (held && ImageInfo.ColorKind != kKindOneBit) {
        if (!DensityAdjust(MonoImage)) return;
        ui->BitBtn5->setEnabled(true);
        if (PrintImage->isVisible()) PrintImage->FormPaint(this);
        return;
    }
    ui->TrackBar1->setValue(0);
    ui::prompter().message(QStringLiteral("白黒コピーを標準状態で読込んだ場合は、\r\n濃度の変更は出来ません。\r\n"
                                          "白黒コピーでも標準以外で読込んだ場合には\r\n後からでも濃度変更が出来ます。"),
                           ui::applicationTitle(), ui::Icon::None);
}

void TfrmMain::OnBreakDone(QObject*) { CancelRequested = true; }
