// Blank pages of a stack from SANE's test feeder left out: the pages that carry ink are
// printed, the blank ones are counted and said; without the choice every page prints.
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scanner_config.h"
#include "support/device_app_fixture.h"
#include "support/pdf_images.h"
#include "forms/main_window/frmmain.h"
#include "ui_frmmain.h"

#include <QFile>
#include <QLabel>

namespace {

class CopierFeeder : public testing_support::DeviceAppFixture {
protected:
    void SetUp() override
    {
        DeviceAppFixture::SetUp();
        if (IsSkipped()) return;
        imaging::ScannerConfig c = imaging::LoadScannerConfig();
        c.device.name = QStringLiteral("test:0");
        c.source = imaging::sane::Source::Feeder;
        imaging::SaveScannerConfig(c);
        QFile::remove(pdfOut);
    }
};

TEST_F(CopierFeeder, BlankPagesAreLeftOutAndCounted)
{
    ASSERT_TRUE(frmMain->CopierChoices.set("skip_blank", QStringLiteral("true")));
    // The test scanner's white pages: the whole stack is blank, nothing prints.
    imaging::sane::SetOptionOverrides({{"test-picture", "Solid white"}});
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_EQ(prompter->messageTexts(), QStringList{QStringLiteral("白紙のページだけでした（10 枚）。")});
    EXPECT_FALSE(QFile::exists(pdfOut));
    // Its black pages carry ink: every one prints.
    prompter->messages.clear();
    imaging::sane::SetOptionOverrides({{"test-picture", "Solid black"}});
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
    EXPECT_EQ(testing_support::PdfPageCount(pdfOut), 10);
    EXPECT_EQ(frmMain->StatusPanel(1)->text(), QStringLiteral("10 枚コピーしました"));
}

TEST_F(CopierFeeder, WithoutTheChoiceBlankPagesPrint)
{
    imaging::sane::SetOptionOverrides({{"test-picture", "Solid white"}});
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
    EXPECT_EQ(testing_support::PdfPageCount(pdfOut), 10);
}

}  // namespace
