// The density adjustment of the scanned image: WorkImage made from ScanImage by the
// slider's factor, with the progress bar and the abort button. The bytes are reached
// directly (no temporary file, no clipboard), in bands, serving the window in between.
#include "forms/main_window/frmmain.h"

#include "forms/busy.h"
#include "imaging/pixel_access.h"
#include "logic/density_kernel.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"

#include <QApplication>
#include <QLabel>

copy::CopyLook TfrmMain::CurrentCopyLook() const
{
    static constexpr imaging::ToneMode kTones[] = {imaging::ToneMode::Text, imaging::ToneMode::Photo,
                                                   imaging::ToneMode::Mixed};
    return {kTones[int(CopierChoices.original())], CopierChoices.background()};
}

bool TfrmMain::DensityAdjust(bool blackAndWhite)
{
    // In the compact window no adjustment is made, whatever the slider and the flag say.
    if (ShortMode == app::kShortModeCompact) {
        WorkImageFromScan();
        return true;
    }
    ImgKitImageInfo(ScanImage, &ImageInfo);
    const int position = ui->TrackBar1->value();
    const copy::CopyLook look = CurrentCopyLook();
    if (position == 0 && !blackAndWhite && !copy::LookChangesPixels(look, false)) {
        WorkImageFromScan();
        return true;
    }
    const auto source = imaging::Get(ScanImage);

    StatusPanel(0)->setFixedWidth(165);
    ui->EffectButton->hide();
    ui->ProgressBar1->show();
    ui->BreakDone->show();
    ui->ProgressBar1->setMaximum(ImageInfo.Height);
    ui->ProgressBar1->setValue(0);
    CancelRequested = false;

    QImage result;
    if (source) {
        const ui::BusyScope busy;
        result = copy::AdjustCopy(*source, ImageInfo.ColorKind, position, blackAndWhite, look, [this](int rows) {
            ui->ProgressBar1->setValue(rows);
            QApplication::processEvents();
            return !CancelRequested;
        });
    }
    const bool aborted = CancelRequested;

    ui->ProgressBar1->hide();
    ui->BreakDone->hide();
    StatusPanel(0)->setFixedWidth(0);
    ui->EffectButton->show();

    if (aborted) return false;  // WorkImage keeps the image it held
    const ImgHandle made = imaging::Store(std::move(result));
    ReplaceWorkImage(made);
    if (made == 0) ui::prompter().message(QStringLiteral("イメージ処理に失敗（No3)"), ui::applicationTitle(), ui::Icon::None);
    return true;
}
