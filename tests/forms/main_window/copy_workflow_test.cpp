// Copies end to end on SANE's test scanner: what each copy asks of the scanner, the
// image it ends up holding, the buttons and the read size it leaves.
#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "forms/main_window/frmmain.h"
#include "forms/printimage.h"
#include "imaging/dialogs/scan_dialog.h"
#include "imaging/images/image_store.h"
#include "imaging/print/print_service.h"
#include "imaging/scan/sane_scanner.h"
#include "logic/convert.h"
#include "logic/scan_area.h"
#include "support/device_app_fixture.h"
#include "support/pdf_images.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"

#include <QFile>
#include <QTimer>
#include <cstdlib>

class CopyWorkflow : public testing_support::DeviceAppFixture {
protected:
    ImageInfo workInfo()
    {
        ImageInfo i{};
        ImgKitImageInfo(frmMain->WorkImage, &i);
        return i;
    }
};

TEST_F(CopyWorkflow, BlackAndWhiteAtTheStandardDensity)
{
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    ASSERT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    EXPECT_EQ(frmMain->ScanParams.Kind, 0);
    EXPECT_EQ(frmMain->ScanParams.Dpi, 50.0f);
    EXPECT_EQ(frmMain->ScanParams.Left, 0.0f);
    EXPECT_EQ(frmMain->ScanParams.Right, 8.27f);
    EXPECT_EQ(frmMain->ScanParams.Bottom, 11.69f);
    EXPECT_TRUE(frmMain->MonoImage);
    const ImageInfo i = workInfo();
    EXPECT_EQ(i.ColorKind, 0);
    EXPECT_NEAR(i.Width, 8.27 * 50, 3);
    EXPECT_NEAR(i.Height, 11.69 * 50, 3);
    for (QWidget* b : testing_support::ImageButtons())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(frmMain->ui->BitBtn6->isEnabled());
    EXPECT_FALSE(PrintImage->isVisible());
}

TEST_F(CopyWorkflow, BlackAndWhiteAwayFromStandardScansGreyAndThresholds)
{
    frmMain->ui->TrackBar1->setValue(2);
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_EQ(frmMain->ScanParams.Kind, 1);
    EXPECT_EQ(frmMain->ScanParams.Dpi, 40.0f);
    ImageInfo scan{};
    ImgKitImageInfo(frmMain->ScanImage, &scan);
    EXPECT_EQ(scan.ColorKind, 3);
    EXPECT_EQ(workInfo().ColorKind, 0);
    // In the compact window the slider is ignored.
    frmMain->ShortMode = 1;
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_EQ(frmMain->ScanParams.Kind, 0);
    EXPECT_EQ(frmMain->ScanParams.Dpi, 50.0f);
}

TEST_F(CopyWorkflow, ReducedColourAndColourDraft)
{
    frmMain->ShowOnScan = true;
    frmMain->show();
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2_1);
    EXPECT_EQ(frmMain->ScanParams.Kind, 1);
    EXPECT_EQ(frmMain->ScanParams.Dpi, 40.0f);
    EXPECT_FALSE(frmMain->MonoImage);
    EXPECT_TRUE(PrintImage->isVisible());
    EXPECT_FALSE(frmMain->ui->BitBtn6->isEnabled());
    frmMain->ColorQualityHigh = false;
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    EXPECT_EQ(frmMain->ScanParams.Kind, 3);
    EXPECT_EQ(frmMain->ScanParams.Dpi, 30.0f);
    EXPECT_EQ(workInfo().ColorKind, 5);
}

TEST_F(CopyWorkflow, RepeatedCopiesReleaseTheImagesTheyReplace)
{
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    // Every copy really scanned: a failed scan would hold nothing and release nothing.
    ASSERT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    ASSERT_NE(frmMain->ScanImage, 0u);
    ASSERT_NE(frmMain->WorkImage, 0u);
    const int held = imaging::LiveCount();
    for (int i = 0; i < 3; ++i) {
        const ImgHandle before = frmMain->WorkImage;
        frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
        ASSERT_NE(frmMain->WorkImage, 0u);
        EXPECT_NE(frmMain->WorkImage, before);
    }
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    EXPECT_EQ(imaging::LiveCount(), held);
}

TEST(ManualCopyArea, EightAndAHalfByElevenInches)
{
    ScanParams p{};
    p.Right = 8.5f;
    p.Bottom = 11.0f;
    const copy::ScannedArea a = copy::AreaOfScan(p);
    EXPECT_DOUBLE_EQ(a.widthCm, 2159 * 0.01);
    EXPECT_DOUBLE_EQ(a.heightCm, 2794 * 0.01);
    EXPECT_EQ(app::FloatToStr(a.heightCm), "27.94");
    EXPECT_EQ(app::FloatToStr(a.widthCm), "21.59");
    const app::PrintSize s = app::DerivePrintSize(a.widthInch, a.heightInch, 100, 4);
    EXPECT_EQ(s.width, 2150);
    EXPECT_EQ(s.height, 2782);
}

TEST_F(CopyWorkflow, ManualCopyTakesTheAreaChosenInTheScanDialog)
{
    prompter->modalScripts.push_back([](QDialog* d) {
        auto* dialog = dynamic_cast<imaging::ScanDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->setSelectionInches(QRectF(0, 0, 8.5, 11));
        dialog->setDpi(50);
        dialog->accept();
    });
    frmMain->MarginAware = false;
    frmMain->BitBtn4Click(frmMain->ui->BitBtn4);
    ASSERT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    // The scanner writes back the area it really scanned, within a step of its own.
    const ScanParams& p = frmMain->ScanParams;
    EXPECT_NEAR(p.Right - p.Left, 8.5, 0.04);
    EXPECT_NEAR(p.Bottom - p.Top, 11.0, 0.04);
    const copy::ScannedArea a = copy::AreaOfScan(p);
    EXPECT_FALSE(frmMain->MonoImage);
    EXPECT_EQ(frmMain->ReadSizeMode, 4);
    EXPECT_DOUBLE_EQ(frmMain->FreeWidthCm, a.widthCm);
    EXPECT_DOUBLE_EQ(frmMain->FreeHeightCm, a.heightCm);
    EXPECT_EQ(frmMain->ReadWidthInch, a.widthInch);
    const app::PrintSize s = app::DerivePrintSize(a.widthInch, a.heightInch, 100, 4);
    EXPECT_EQ(frmMain->PrintWidth, s.width);
    EXPECT_EQ(frmMain->PrintHeight, s.height);
    EXPECT_EQ(FSizeDialog->ui->Edit3->text(), app::FloatToStr(a.heightCm));
    EXPECT_EQ(FSizeDialog->ui->Edit4->text(), app::FloatToStr(a.widthCm));
    EXPECT_EQ(frmMain->ui->Paper_Label->text(),
              app::FloatToStr(a.heightCm) + " cm X " + app::FloatToStr(a.widthCm) + "cm");
    EXPECT_EQ(copy::BasePrintRect(frmMain->CurrentPrintInputs()).Height, s.height + 100);
    EXPECT_TRUE(frmMain->ui->BitBtn8->isEnabled());
}

TEST_F(CopyWorkflow, ACancelledManualCopyChangesNothing)
{
    prompter->modalScripts.push_back([](QDialog* d) { d->reject(); });
    frmMain->BitBtn4Click(frmMain->ui->BitBtn4);
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_EQ(frmMain->ReadSizeMode, 3);
    EXPECT_EQ(frmMain->WorkImage, 0u);
    EXPECT_FALSE(frmMain->ui->BitBtn8->isEnabled());
}

TEST_F(CopyWorkflow, TheImageWindowFollowsTheReadSize)
{
    frmMain->ShowOnScan = true;
    frmMain->show();
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    ASSERT_TRUE(PrintImage->isVisible());
    const int h = PrintImage->height();
    frmMain->ReadSizeMode = 1;
    frmMain->ApplyReadSize();
    frmMain->BitBtn8Click(frmMain->ui->BitBtn8);
    EXPECT_EQ(PrintImage->height(), h);
    EXPECT_EQ(PrintImage->width(), static_cast<int>(h * (3.94f / 5.83f)));
}

TEST_F(CopyWorkflow, AFailedScanShowsTheMessageAndChangesNothing)
{
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    imaging::printing::WaitForFollowUps(60000);  // the first copy's page is out
    const ImgHandle work = frmMain->WorkImage;
    const ImgHandle scan = frmMain->ScanImage;
    frmMain->ui->BitBtn5->setEnabled(false);
    // A page small enough for the test backend's pipe: with its reads made to fail, its
    // reader must not be left waiting to write when the scan is stopped (a race of its
    // own that can take the C library's locale lock along).
    frmMain->BW_Dpi = 12;
    imaging::sane::SetOptionOverrides({{"read-return-value", "SANE_STATUS_JAMMED"}});
    QFile::remove(pdfOut);
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_EQ(prompter->messageTexts(), QStringList{"データの取り込みに失敗しました"});
    EXPECT_EQ(frmMain->WorkImage, work);
    EXPECT_EQ(frmMain->ScanImage, scan);
    EXPECT_FALSE(frmMain->MonoImage);
    EXPECT_FALSE(frmMain->ui->BitBtn5->isEnabled());
    EXPECT_FALSE(QFile::exists(pdfOut));
}

TEST_F(CopyWorkflow, AnAbortedAdjustmentPrintsNothing)
{
    frmMain->ui->TrackBar1->setValue(3);
    QFile::remove(pdfOut);
    // "中止" is pressed as soon as it shows, while the adjustment runs.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (!frmMain->ui->BreakDone->isHidden()) frmMain->ui->BreakDone->click();
    });
    poll.start(0);
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    poll.stop();
    EXPECT_EQ(frmMain->WorkImage, 0u);
    EXPECT_FALSE(frmMain->ui->BitBtn8->isEnabled());
    EXPECT_FALSE(frmMain->ui->BitBtn1->isEnabled());
    // Printing with nothing held prints nothing and does not fail.
    frmMain->BitBtn1Click(frmMain);
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_FALSE(QFile::exists(pdfOut));
}

TEST_F(CopyWorkflow, TheCloseBoxIsIgnoredWhileTheDensityIsAdjusted)
{
    frmMain->show();
    frmMain->ui->TrackBar1->setValue(3);
    QFile::remove(pdfOut);
    // The close box is used once, as soon as the abort button shows.
    int closes = 0;
    bool stayedOpen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (closes == 0 && !frmMain->ui->BreakDone->isHidden()) {
            ++closes;
            stayedOpen = !frmMain->close();
        }
    });
    poll.start(0);
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2);
    poll.stop();
    ASSERT_EQ(closes, 1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(prompter->quitCalls, 0);
    EXPECT_TRUE(writtenSettings().isEmpty());  // no settings written meanwhile
    // The copy went on to the printer.
    EXPECT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
    EXPECT_NE(frmMain->WorkImage, 0u);
    // Once it has ended, the close box writes the settings and ends the program.
    EXPECT_TRUE(frmMain->close());
    EXPECT_EQ(prompter->quitCalls, 1);
    EXPECT_FALSE(writtenSettings().isEmpty());
}

TEST_F(CopyWorkflow, PrintedSizesOnThePage)
{
    double w = 0, h = 0;
    // A copy prints one page at once.
    ASSERT_TRUE(printed([] { frmMain->BitBtn2Click(frmMain->ui->BitBtn2); }, &w, &h));
    // The sizes are read back from a 300 dpi page, whose pixels measure them finely.
    QImage page(2480, 3508, QImage::Format_Grayscale8);
    page.fill(90);
    ImgKitMemFree(frmMain->WorkImage);
    frmMain->WorkImage = imaging::Store(page);
    ASSERT_TRUE(printed([] { frmMain->BitBtn1Click(frmMain); }, &w, &h));
    EXPECT_NEAR(w, 20.92, 0.05);
    EXPECT_NEAR(h, 28.57, 0.05);

    frmMain->MarginAware = false;
    ASSERT_TRUE(printed([] { frmMain->BitBtn1Click(frmMain); }, &w, &h));
    EXPECT_NEAR(w, 20.92, 0.05);
    EXPECT_NEAR(h, 29.57, 0.05);

    // The free print size in centimetres: 18.50 wide, 21.00 high.
    frmMain->ZoomMode = 8;
    frmMain->ui->CheckBox2->show();
    ui::setChecked(frmMain->ui->CheckBox2, true);
    frmMain->ZoomAspectFixed = true;
    ASSERT_TRUE(printed([] { frmMain->BitBtn1Click(frmMain); }, &w, &h));
    EXPECT_NEAR(w, 18.50, 0.05);
    EXPECT_NEAR(h, 21.00, 0.05);
}

TEST_F(CopyWorkflow, FreeZoomWithoutAFixedRatioPrintsTheReshapedImage)
{
    QImage page(2480, 3508, QImage::Format_Grayscale8);
    page.fill(90);
    frmMain->WorkImage = imaging::Store(page);
    frmMain->ZoomMode = 8;
    frmMain->ZoomAspectFixed = false;
    frmMain->ZoomVPct = 120;
    frmMain->ZoomHPct = 80;
    double w = 0, h = 0;
    ASSERT_TRUE(printed([] { frmMain->BitBtn1Click(frmMain); }, &w, &h));
    EXPECT_EQ(frmMain->ImageInfo.Width, 2480);
    EXPECT_NEAR(w, 16.80, 0.05);
    EXPECT_NEAR(h, 35.63, 0.05);
}
