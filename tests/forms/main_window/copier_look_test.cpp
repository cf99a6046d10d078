// The copier's tone and background choices on real copies from SANE's test scanner: what
// is scanned, and that the image held is the copy's pixel pass over the scan.
#include "forms/main_window/frmmain.h"
#include "imaging/images/image_store.h"
#include "logic/density_kernel.h"
#include "support/device_app_fixture.h"
#include "support/images.h"
#include "ui_frmmain.h"

namespace {

class CopierLook : public testing_support::DeviceAppFixture {
protected:
    QImage held(ImgHandle h) { return imaging::Get(h).value_or(QImage()); }
    void choose(const char* key, const char* value)
    {
        ASSERT_TRUE(frmMain->CopierChoices.set(key, QString::fromLatin1(value)));
    }
};

TEST_F(CopierLook, PhotoOriginalsAreScannedInGreyAtTheBlackAndWhiteResolutionAndDiffused)
{
    for (const char* original : {"photo", "mixed"}) {
        SCOPED_TRACE(original);
        choose("original", original);
        for (const int position : {0, 3}) {
            frmMain->ui->TrackBar1->setValue(position);
            frmMain->CopyStartClick(frmMain->ui->CopyStart);
            ASSERT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
            EXPECT_EQ(frmMain->ScanParams.Kind, kScanGrey);
            EXPECT_EQ(frmMain->ScanParams.Dpi, 50.0f);
            const QImage scan = held(frmMain->ScanImage), work = held(frmMain->WorkImage);
            ASSERT_EQ(scan.format(), QImage::Format_Grayscale8);
            ASSERT_EQ(work.format(), QImage::Format_Mono);
            const auto tone = std::string(original) == "photo" ? imaging::ToneMode::Photo : imaging::ToneMode::Mixed;
            EXPECT_EQ(testing_support::Bytes(work),
                      testing_support::Bytes(copy::AdjustCopy(scan, kKindGrey8, position, true, {tone, 0})));
        }
    }
    // The compact window copies as it always did.
    frmMain->ShortMode = 1;
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_EQ(frmMain->ScanParams.Kind, kScanBlackAndWhite);
}

TEST_F(CopierLook, BackgroundRemovalActsOnReducedColourAndColourCopiesOnly)
{
    choose("background", "3");
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2_1);
    ASSERT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    const QImage grey = held(frmMain->ScanImage);
    EXPECT_EQ(testing_support::Bytes(held(frmMain->WorkImage)),
              testing_support::Bytes(imaging::RemoveBackground(grey, 3)));
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    const QImage colour = held(frmMain->ScanImage);
    EXPECT_EQ(testing_support::Bytes(held(frmMain->WorkImage)),
              testing_support::Bytes(imaging::RemoveBackground(colour, 3)));
    // A black-and-white copy keeps the scanner's two levels.
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_EQ(frmMain->ScanParams.Kind, kScanBlackAndWhite);
    EXPECT_EQ(testing_support::Bytes(held(frmMain->WorkImage)), testing_support::Bytes(held(frmMain->ScanImage)));
}

}  // namespace
