// Blank pages of a stack from SANE's test feeder left out: the pages that carry ink are
// printed, the blank ones are counted and said; without the choice every page prints.
#include "forms/main_window/frmmain.h"
#include "imaging/images/image_store.h"
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scanner_config.h"
#include "support/device_app_fixture.h"
#include "support/pdf_images.h"
#include "ui_frmmain.h"

#include <QFile>
#include <QLabel>
#include <QTransform>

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
    EXPECT_EQ(frmMain->ui->CopiedCount->text(), QStringLiteral("10 枚コピーしました"));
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

namespace {

// Two-sided originals on the test scanner's one-sided feeder: the fronts, the question,
// the backs; twenty sides of ten sheets in one job.
TEST_F(CopierFeeder, ManualDuplexReadsTwoPassesAfterTheQuestion)
{
    ASSERT_TRUE(frmMain->CopierChoices.set("sides", QStringLiteral("2-1")));
    int pagesBeforeQuestion = -1;
    prompter->beforeQuestion = [&] { pagesBeforeQuestion = QFile::exists(pdfOut) ? 1 : 0; };
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    ASSERT_EQ(prompter->questions.size(), 1u);
    EXPECT_EQ(prompter->questions[0].text, QStringLiteral("原稿を裏返してセットし、OK を押してください"));
    EXPECT_EQ(pagesBeforeQuestion, 0) << "nothing prints before the backs are read";
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
    EXPECT_EQ(testing_support::PdfPageCount(pdfOut), 20);
    EXPECT_EQ(frmMain->ui->CopiedCount->text(), QStringLiteral("20 枚コピーしました"));
}

// A second pass that reads nothing: the counts differ, it is said, and the fronts print,
// each on a sheet of its own (the two-sided job's empty backs between them).
TEST_F(CopierFeeder, MismatchedPassesAreSaidAndNoPageIsDropped)
{
    ASSERT_TRUE(frmMain->CopierChoices.set("sides", QStringLiteral("2-2")));
    prompter->beforeQuestion = [] { imaging::sane::SetOptionOverrides({{"read-return-value", "SANE_STATUS_NO_DOCS"}}); };
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_EQ(prompter->messageTexts(),
              QStringList{QStringLiteral("表の 10 枚と裏の 0 枚で枚数が合いません。合わないページは片面で印刷します。")});
    ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
    EXPECT_EQ(testing_support::PdfPageCount(pdfOut), 19);  // ten fronts, nine empty backs
    EXPECT_EQ(frmMain->ui->CopiedCount->text(), QStringLiteral("10 枚コピーしました"));
}

// キャンセル at the question: the fronts read print one-sided; from the flatbed each pass
// is one page.
TEST_F(CopierFeeder, CancelPrintsTheFrontsAndTheFlatbedReadsOnePagePerPass)
{
    ASSERT_TRUE(frmMain->CopierChoices.set("sides", QStringLiteral("2-1")));
    prompter->answers = {false};
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
    EXPECT_EQ(testing_support::PdfPageCount(pdfOut), 10);
    QFile::remove(pdfOut);
    imaging::ScannerConfig c = imaging::LoadScannerConfig();
    c.source = imaging::sane::Source::Flatbed;
    imaging::SaveScannerConfig(c);
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_EQ(prompter->questions.size(), 2u);
    ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
    EXPECT_EQ(testing_support::PdfPageCount(pdfOut), 2);
}

// A feeder that reads both sides (SANE's test feeder chosen as the two-sided source):
// bound at the long edge every side prints as read; bound at the short edge the backs,
// which come upside down, are turned half round. The last of the ten sides is a back.
TEST_F(CopierFeeder, BacksOfAFeederThatReadsBothSidesTurnByTheBinding)
{
    imaging::ScannerConfig c = imaging::LoadScannerConfig();
    c.source = imaging::sane::Source::FeederDuplex;
    imaging::SaveScannerConfig(c);
    imaging::sane::SetOptionOverrides({{"source", "Automatic Document Feeder"}, {"test-picture", "Color pattern"}});
    ASSERT_TRUE(frmMain->CopierChoices.set("sides", QStringLiteral("2-1")));
    const auto lastSide = [&](const char* binding) {
        EXPECT_TRUE(frmMain->CopierChoices.set("binding", QString::fromLatin1(binding)));
        QFile::remove(pdfOut);
        frmMain->CopyStartClick(frmMain->ui->CopyStart);
        EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
        EXPECT_TRUE(prompter->questions.empty()) << "no manual duplex";
        EXPECT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
        EXPECT_EQ(testing_support::PdfPageCount(pdfOut), 10) << binding;
        return imaging::Get(frmMain->WorkImage).value_or(QImage());
    };
    const QImage upright = lastSide("long");
    const QImage turned = lastSide("short");
    ASSERT_FALSE(upright.isNull());
    ASSERT_NE(upright, upright.transformed(QTransform().rotate(180))) << "a picture that shows the turn";
    EXPECT_EQ(turned, upright.transformed(QTransform().rotate(180)));
    // The one-sided feeder with one-sided originals: nothing is turned, whatever the binding.
    c.source = imaging::sane::Source::Feeder;
    imaging::SaveScannerConfig(c);
    ASSERT_TRUE(frmMain->CopierChoices.set("sides", QStringLiteral("1-1")));
    EXPECT_EQ(lastSide("short"), upright);
}

}  // namespace
