// The largest page: A3 at 600 dpi, in grey and in colour, scanned, adjusted and printed
// through the copy path (70 Mi pixels, 209 MB in colour).
#include "forms/main_window/frmmain.h"
#include "imaging/images/image_store.h"
#include "support/device_app_fixture.h"
#include "support/pdf_images.h"
#include "ui_frmmain.h"

#include <QFile>

namespace {

using CopyLarge = testing_support::DeviceAppFixture;

TEST_F(CopyLarge, A3At600DpiInGreyAndColour)
{
    sandbox.setTestConf({{"geometry_max", "geometry_max 430.0"}});  // an A3 bed
    frmMain->ReadSizeMode = 4;
    frmMain->ReadWidthInch = 11.69f;   // 297 mm
    frmMain->ReadHeightInch = 16.54f;  // 420 mm
    frmMain->DerivePrintSize();
    frmMain->Harf_Dpi = 600;
    frmMain->Color_Dpi = 600;
    frmMain->ui->TrackBar1->setValue(1);  // the density adjustment runs on the whole page too
    struct Case {
        const char* what;
        QObject* button;
        int colorKind;
    };
    for (const Case c : {Case{"grey", frmMain->ui->BitBtn2_1, 3}, Case{"colour", frmMain->ui->BitBtn2, 5}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(pdfOut);
        frmMain->BitBtn2Click(c.button);
        ASSERT_EQ(frmMain->ScanParams.Status, 0);
        EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
        ImageInfo info{};
        ASSERT_EQ(ImgKitImageInfo(frmMain->WorkImage, &info), 1);
        // The test scanner works in whole millimetres and truncates: 296 × 420 mm.
        EXPECT_NEAR(info.Width, 7016, 25);
        EXPECT_EQ(info.Height, 9921);
        EXPECT_EQ(info.ColorKind, c.colorKind);
        ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 120000));
        double w = 0, h = 0;
        int bands = 0;
        ASSERT_TRUE(testing_support::PdfImageSizeCm(pdfOut, &w, &h, &bands));
        EXPECT_NEAR(w / h, 29.7 / 42.0, 0.01);
    }
}

}  // namespace
