// Loading a saved image (or any BMP or JPEG file) with its read area, to view, change
// and print it again at the size of the copy it came from.
#include "logic/convert.h"
#include "logic/copy_state.h"
#include "logic/info_file.h"
#include "imaging/imgkit.h"
#include "forms/form.h"
#include "forms/main_window/frmmain.h"
#include "forms/fsizedialog.h"
#include "forms/printimage.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"


void TfrmMain::BitBtn6Click(QObject*)
{
    const ui::FileDialogAnswer answer = ui::prompter().openFile(this, OpenDialog1);
    if (!answer.accepted) return;
    OpenDialog1.fileName = answer.fileName;
    OpenDialog1.filterIndex = answer.filterIndex;
    const QString fileName = answer.fileName;

    // A file that cannot be loaded (not an image, damaged, too large) changes nothing:
    // the image held before stays, with its buttons and labels.
    const ImgHandle scan = ImgKitFileLoad(fileName, QStringLiteral("保存イメージの読み込み"), QString());
    const ImgHandle work = scan ? ImgKitCopy(scan, QString(), QString()) : 0;
    if (work == 0) {
        ImgKitMemFree(scan);
        ui::prompter().message(QStringLiteral("エラー！？"), ui::applicationTitle(), ui::Icon::None);
        return;
    }
    // The images the loaded one replaces are given up once the load has gone through: a
    // load that fails on the way (a size whose conversion does not fit) changes nothing.
    const ImgHandle oldScan = ScanImage, oldWork = WorkImage;
    const int oldSlider = ui->TrackBar1->value();
    const bool oldMono = MonoImage;
    ScanImage = scan;
    ui->TrackBar1->setValue(0);  // a loaded image is not density-processed
    WorkImage = work;
    MonoImage = false;

    // The read area and the sizes that follow from it, worked out before any is stored.
    app::CopyState read = *this;
    double heightCm = 0, widthCm = 0;
    app::PrintSize print{};
    try {
        if (!image_info::ReadInfoFile(fileName, read)) {
            // The read area is decided from the image: ten inches high, in its own proportions.
            ui::prompter().message(QStringLiteral("ミラボ用情報ファイルが開けませんでした。\r\n"
                                                  "縦横の比率を保持しイメージの読込サイズを\r\n"
                                                  "システムが決めて開きます。"),
                                   ui::applicationTitle(), ui::Icon::None);
            image_info::AreaFromImage(read);
        }
        heightCm = app::CmCutToHundredths(read.ReadHeightInch);
        widthCm = app::CmCutToHundredths(read.ReadWidthInch);
        print = app::DerivePrintSize(read.ReadWidthInch, read.ReadHeightInch, ZoomVPct, read.ReadSizeMode);
    } catch (...) {
        ScanImage = oldScan;
        WorkImage = oldWork;
        ui->TrackBar1->setValue(oldSlider);
        MonoImage = oldMono;
        ImgKitMemFree(work);
        ImgKitMemFree(scan);
        throw;
    }
    ImgKitMemFree(oldWork);
    ImgKitMemFree(oldScan);
    SheetHeld = false;  // a loaded image prints at the zoom's size, also a saved sheet
    ReadSizeMode = read.ReadSizeMode;
    ReadWidthInch = read.ReadWidthInch;
    ReadHeightInch = read.ReadHeightInch;
    ImageInfo = read.ImageInfo;
    SetFreeReadCm(heightCm, widthCm);
    PrintWidth = print.width;
    PrintHeight = print.height;

    if (const app::ReadSize* r = app::FindReadSize(ReadSizeMode))
        ui->Paper_Label->setText(QString::fromUtf8(r->label));
    else if (ReadSizeMode == app::kReadFree)
        ui->Paper_Label->setText(FreeReadCmLabel());
    // Any other mode (an edited info file) leaves the label as it was.

    PrintImage->ShowImage();
    ui->BitBtn8->setEnabled(true);
    ui->BitBtn1->setEnabled(true);
    ui->EffectButton->setEnabled(true);
    // The save button keeps its state: a load alone gives nothing new to save.

    if (!ui->CheckBox2->isHidden() && ui->CheckBox2->isChecked() && ZoomAspectFixed) ProportionalCmStep();
}
