// The effect panel: negative/positive, mirror, mosaic, emboss, blur, outline and reset.
// Effects add up on WorkImage; ScanImage, the image as acquired or loaded, is never
// changed here and is what a failed effect or the reset goes back to.
#include "forms/main_window/frmmain.h"

#include "forms/printimage.h"
#include "imaging/imgkit.h"
#include "platform/prompter.h"

namespace {

void Tell(const QString& text) { ui::prompter().message(text, ui::applicationTitle(), ui::Icon::None); }

void RepaintIfShown(TfrmMain& w)
{
    if (PrintImage && PrintImage->isVisible()) PrintImage->FormPaint(&w);
}

}  // namespace

void TfrmMain::NPRClick(QObject*)
{
    // The negative cannot fail as far as the program knows: its result is not looked at.
    ImgKitColorReverse(WorkImage, QStringLiteral("ポジネガ反転"), QStringLiteral("反転作業中"));
    RepaintIfShown(*this);
}

void TfrmMain::RLRClick(QObject*)
{
    // The mirror gives a new image; the one it was made from is given up.
    ReplaceWorkImage(ImgKitRotation(WorkImage, QStringLiteral("左右反転"), QStringLiteral("反転作業中"), 4));
    if (WorkImage == 0) {
        Tell(QStringLiteral("左右反転処理に失敗しました"));
        WorkImageFromScan();
    }
    RepaintIfShown(*this);
}

void TfrmMain::ULRClick(QObject*)
{
    if (ImgKitMosaic(WorkImage, QStringLiteral("モザイク処理"), QStringLiteral("作業中！"), 8) == 0) {
        Tell(QStringLiteral("モザイク処理に失敗しました"));
        WorkImageFromScan();
    }
    RepaintIfShown(*this);
}

void TfrmMain::EmbosButtonClick(QObject*)
{
    if (MonoImage) {
        Tell(QStringLiteral("原色処理時のみ有効！"));
        return;
    }
    if (ImgKitEmboss(WorkImage, QStringLiteral("エンボス処理"), QStringLiteral("作業中！！")) == 0) {
        Tell(QStringLiteral("エンボス処理に失敗しました\r\n減色処理時のみ有効"));
        WorkImageFromScan();
    }
    RepaintIfShown(*this);
}

void TfrmMain::AnFourcseButtonClick(QObject*)
{
    if (MonoImage) {
        Tell(QStringLiteral("白黒コピーでは処理できません！"));
        return;
    }
    if (ImgKitFilter(WorkImage, QStringLiteral("ぼかし処理"), QStringLiteral("作業中！！"), 0) == 0) {
        WorkImageFromScan();
        Tell(QStringLiteral("ぼかし処理に失敗しました\r\n高品位読込み時のみ有効"));
    }
    RepaintIfShown(*this);
}

void TfrmMain::OutLineButtonClick(QObject*)
{
    if (MonoImage) {
        Tell(QStringLiteral("白黒コピーでは処理できません！"));
        return;
    }
    if (ImgKitFilter(WorkImage, QStringLiteral("輪郭抽出処理"), QStringLiteral("作業中！！"), 3) == 0) {
        WorkImageFromScan();
        Tell(QStringLiteral("輪郭抽出に失敗しました\r\n高品位読込み時のみ有効"));
    }
    RepaintIfShown(*this);
}

void TfrmMain::ResetButtonClick(QObject*)
{
    ImgKitImageInfo(ScanImage, &ImageInfo);
    if (ImageInfo.ColorKind != kKindOneBit)
        // The density processing at the slider's present position makes the new WorkImage.
        ConcSetup(this);
    else
        // A two-level image cannot be density-processed: a plain copy of it.
        WorkImageFromScan();
    RepaintIfShown(*this);
}
