// Loading a saved image (or any BMP or JPEG file) with its read area, to view, change
// and print it again at the size of the copy it came from.
#include "app/convert.h"
#include "app/copy_state.h"
#include "image/info_file.h"
#include "imaging/imgkit.h"
#include "ui/form.h"
#include "ui/frmmain.h"
#include "ui/fsizedialog.h"
#include "ui/printimage.h"
#include "ui/prompter.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"

namespace {

// A read length in inches as centimetres, cut to whole hundredths.
double CmCutToHundredths(float inches)
{
    return static_cast<double>(app::TruncToInt(static_cast<long double>(inches) * 2.54 * 100) * 0.01L);
}

}  // namespace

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
    // The images the loaded one replaces are given up.
    ImgKitMemFree(WorkImage);
    ImgKitMemFree(ScanImage);
    ScanImage = scan;
    ui->TrackBar1->setValue(0);  // a loaded image is not density-processed
    WorkImage = work;
    MonoImage = false;

    image_info::ReadInfoFile(fileName, *this);

    FreeWidthCm = CmCutToHundredths(ReadWidthInch);
    FreeHeightCm = CmCutToHundredths(ReadHeightInch);
    ui::setText(FSizeDialog->ui->Edit3, app::FloatToStr(FreeHeightCm));
    ui::setText(FSizeDialog->ui->Edit4, app::FloatToStr(FreeWidthCm));
    DerivePrintSize();

    if (const app::ReadSize* r = app::FindReadSize(ReadSizeMode))
        ui->Paper_Label->setText(QString::fromUtf8(r->label));
    else if (ReadSizeMode == 4)
        ui->Paper_Label->setText(FSizeDialog->ui->Edit3->text() + QStringLiteral(" cm X ") +
                                 FSizeDialog->ui->Edit4->text() + QStringLiteral("cm"));
    // Any other mode (an edited info file) leaves the label as it was.

    PrintImage->ShowImage();
    ui->BitBtn8->setEnabled(true);
    ui->BitBtn1->setEnabled(true);
    ui->EffectButton->setEnabled(true);
    // The save button keeps its state: a load alone gives nothing new to save.

    if (!ui->CheckBox2->isHidden() && ui->CheckBox2->isChecked() && ZoomAspectFixed) ProportionalCmStep();
}
