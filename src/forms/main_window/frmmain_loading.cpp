// Loading a saved image (or any BMP or JPEG file) with its read area, to view, change
// and print it again at the size of the copy it came from.
#include "forms/main_window/frmmain.h"

#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "forms/printimage.h"
#include "imaging/imgkit.h"
#include "logic/convert.h"
#include "logic/copy_state.h"
#include "logic/info_file.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"

#include <utility>

void TfrmMain::BitBtn6Click(QObject*)
{
    const ui::FileDialogAnswer answer = ui::prompter().openFile(this, OpenDialog1);
    if (!answer.accepted) return;
    OpenDialog1.fileName = answer.fileName;
    OpenDialog1.filterIndex = answer.filterIndex;
    const QString fileName = answer.fileName;

    // A file that cannot be loaded (not an image, damaged, too large) changes nothing:
    // the image held before stays, with its buttons and labels.
    ScopedImage scan(ImgKitFileLoad(fileName, QStringLiteral("保存イメージの読み込み"), QString()));
    ScopedImage work(scan ? ImgKitCopy(scan.get(), QString(), QString()) : 0);
    if (!work) {
        scan = ScopedImage();
        ui::prompter().message(QStringLiteral("エラー！？"), ui::applicationTitle(), ui::Icon::None);
        return;
    }

    // The read area and the sizes that follow from it, worked out before any is stored: a
    // load that fails on the way (a size whose conversion does not fit) changes nothing,
    // and the two new images are released on the way out.
    app::CopyState read = *this;
    read.ScanImage = scan.get();  // a file without its info file is measured from the image
    if (!image_info::ReadInfoFile(fileName, read)) {
        // The read area is decided from the image: ten inches high, in its own proportions.
        ui::prompter().message(QStringLiteral("ミラボ用情報ファイルが開けませんでした。\r\n"
                                              "縦横の比率を保持しイメージの読込サイズを\r\n"
                                              "システムが決めて開きます。"),
                               ui::applicationTitle(), ui::Icon::None);
        image_info::AreaFromImage(read);
    }
    const double heightCm = app::CmCutToHundredths(read.ReadHeightInch);
    const double widthCm = app::CmCutToHundredths(read.ReadWidthInch);
    const app::PrintSize print =
        app::DerivePrintSize(read.ReadWidthInch, read.ReadHeightInch, ZoomVPct, read.ReadSizeMode);

    // The loaded images replace the ones held, which are given up.
    const ImgHandle oldScan = std::exchange(ScanImage, scan.release());
    ui->TrackBar1->setValue(0);  // a loaded image is not density-processed
    const ImgHandle oldWork = std::exchange(WorkImage, work.release());
    MonoImage = false;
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
