// 集約 and the ID-card copy on SANE's test scanner (solid black originals) and the private
// PDF queue: the questions between flatbed scans, the sheets of a feeder stack, where the
// originals land on the sheet held, and the sheet printed at the copy's 100 % size.
#include "forms/choice_dialog.h"
#include "forms/main_window/frmmain.h"
#include "imaging/images/image_store.h"
#include "imaging/scan/sane_scanner.h"
#include "imaging/scan/scanner_config.h"
#include "logic/combine_sheet.h"
#include "support/device_app_fixture.h"
#include "support/images.h"
#include "support/pdf_images.h"
#include "ui_frmmain.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>

using testing_support::DarkBox;
using testing_support::PdfPageCount;

namespace {

class CombinedCopy : public testing_support::DeviceAppFixture {
protected:
    void SetUp() override
    {
        DeviceAppFixture::SetUp();
        if (IsSkipped()) return;
        QFile::remove(pdfOut);
    }
    void choose(const char* key, const char* value)
    {
        ASSERT_TRUE(frmMain->CopierChoices.set(key, QString::fromLatin1(value)));
    }
    static void source(imaging::sane::Source s)
    {
        imaging::ScannerConfig c = imaging::LoadScannerConfig();
        c.device.name = QStringLiteral("test:0");
        c.source = s;
        imaging::SaveScannerConfig(c);
    }
    // Answers the next question with the button of that text, and records the question.
    void answer(const QString& button)
    {
        prompter->modalScripts.push_back([this, button](QDialog* d) {
            auto* choice = qobject_cast<TChoiceDialog*>(d);
            ASSERT_NE(choice, nullptr);
            asked << choice->Text();
            for (QAbstractButton* b : choice->Buttons())
                if (b->text() == button) return b->click();
            ADD_FAILURE() << "no button " << button.toStdString();
        });
    }
    QImage held(ImgHandle h) { return imaging::Get(h).value_or(QImage()); }
    // The sheet's size in pixels at the resolution of the tests' scans (50 dpi for black
    // and white, 40 for reduced colour).
    QSize A4Sheet(double dpi = 50) { return copy::PixelsOf(QRectF(QPointF(0, 0), frmMain->SheetMm()), dpi).size(); }
    // The share of dark pixels in a part of the sheet, in fractions of its size: the test
    // scanner's grid is about half dark, the paper around the originals none.
    static double DarkIn(const QImage& sheet, double x0, double y0, double x1, double y1)
    {
        const QImage grey = sheet.convertToFormat(QImage::Format_Grayscale8);
        const int ax = int(x0 * grey.width()) + 2, bx = int(x1 * grey.width()) - 2;
        const int ay = int(y0 * grey.height()) + 2, by = int(y1 * grey.height()) - 2;
        int dark = 0;
        for (int y = ay; y < by; ++y)
            for (int x = ax; x < bx; ++x) dark += grey.constScanLine(y)[x] < 128;
        return double(dark) / (double(bx - ax) * (by - ay));
    }
    QStringList asked;
};

TEST_F(CombinedCopy, FlatbedTwoInOneAsksForTheSecondOriginalAndPrintsOneSheet)
{
    choose("combine", "2");
    answer(QStringLiteral("読み取り"));
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    ASSERT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    EXPECT_EQ(asked, QStringList{QStringLiteral("次の原稿をセットしてください（2/2）")});
    ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
    EXPECT_EQ(PdfPageCount(pdfOut), 1);
    // The sheet printed as an A4 copy at 100 %, whatever the zoom.
    const auto pages = testing_support::PdfPageImagesCm(pdfOut);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width(), 20.92, 0.3);
    EXPECT_NEAR(pages[0].height(), 28.57, 0.3);
    // Held: the sheet, two-level after the density pass; both halves black.
    const QImage sheet = held(frmMain->ScanImage);
    EXPECT_EQ(sheet.size(), A4Sheet());
    EXPECT_EQ(sheet.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(held(frmMain->WorkImage).format(), QImage::Format_Mono);
    EXPECT_GT(DarkIn(sheet, 0, 0, 1, 0.5), 0.2);
    EXPECT_GT(DarkIn(sheet, 0, 0.5, 1, 1), 0.2);
    EXPECT_EQ(frmMain->ui->CopiedCount->text(), QStringLiteral("集約：71%"));
    EXPECT_TRUE(frmMain->ui->BitBtn1->isEnabled());
    // 再印刷 with the zoom at 87 %: the sheet is printed at 100 % again.
    frmMain->ZoomMode = app::kZoomA4ToB5;
    frmMain->ZoomVPct = frmMain->ZoomHPct = 87;
    frmMain->DerivePrintSize();
    double w = 0, h = 0;
    ASSERT_TRUE(printed([&] { frmMain->BitBtn1Click(frmMain->ui->BitBtn1); }, &w, &h));
    EXPECT_NEAR(w, 20.92, 0.3);
    EXPECT_NEAR(h, 28.57, 0.3);
}

TEST_F(CombinedCopy, FlatbedFourInOneStopsWhereAskedAndCancelPrintsNothing)
{
    choose("combine", "4");
    answer(QStringLiteral("読み取り"));
    answer(QStringLiteral("読み取り"));
    answer(QStringLiteral("ここまでで印刷"));
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2_1);  // 減色
    ASSERT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("次の原稿をセットしてください（2/4）"),
                                  QStringLiteral("次の原稿をセットしてください（3/4）"),
                                  QStringLiteral("次の原稿をセットしてください（4/4）")}));
    const QImage sheet = held(frmMain->WorkImage);
    ASSERT_EQ(sheet.size(), A4Sheet(40));
    // Three quarters in the order 横 (left to right, then down), the fourth white.
    EXPECT_GT(DarkIn(sheet, 0, 0, 0.5, 0.5), 0.2);
    EXPECT_GT(DarkIn(sheet, 0.5, 0, 1, 0.5), 0.2);
    EXPECT_GT(DarkIn(sheet, 0, 0.5, 0.5, 1), 0.2);
    EXPECT_EQ(DarkIn(sheet, 0.5, 0.5, 1, 1), 0);
    ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
    EXPECT_EQ(PdfPageCount(pdfOut), 1);

    // キャンセル at the second question: nothing printed, the sheet before still held.
    QFile::remove(pdfOut);
    const ImgHandle before = frmMain->WorkImage;
    asked.clear();
    answer(QStringLiteral("読み取り"));
    answer(QStringLiteral("キャンセル"));
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2_1);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(frmMain->WorkImage, before);
    EXPECT_FALSE(QFile::exists(pdfOut));
    EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(CombinedCopy, IdCardFrontAboveBackBelowAndCancelAfterTheFront)
{
    choose("idcard", "true");
    choose("idcard_left", "10");
    answer(QStringLiteral("読み取り"));
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    ASSERT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
    EXPECT_EQ(asked, QStringList{QStringLiteral("カードを裏返してください")});
    // The card's area from the moved corner.
    EXPECT_NEAR(frmMain->ScanParams.Left, 10 / 25.4, 1e-4);
    EXPECT_NEAR(frmMain->ScanParams.Right - frmMain->ScanParams.Left, 95.6 / 25.4, 1e-4);
    EXPECT_NEAR(frmMain->ScanParams.Bottom - frmMain->ScanParams.Top, 64.0 / 25.4, 1e-4);
    const QImage sheet = held(frmMain->ScanImage);
    ASSERT_EQ(sheet.size(), A4Sheet());
    // Each side at 100 %, centred in its half.
    const QImage upper = sheet.copy(0, 0, sheet.width(), sheet.height() / 2);
    const QImage lower = sheet.copy(0, sheet.height() / 2, sheet.width(), sheet.height() - sheet.height() / 2);
    for (const QImage& half : {upper, lower}) {
        const QRect box = DarkBox(half);
        EXPECT_NEAR(box.width(), 95.6 / 25.4 * 50, 2);
        EXPECT_NEAR(box.height(), 64.0 / 25.4 * 50, 2);
        EXPECT_NEAR(box.center().x(), half.width() / 2.0, 2);
        EXPECT_NEAR(box.center().y(), half.height() / 2.0, 2);
    }
    ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
    EXPECT_EQ(PdfPageCount(pdfOut), 1);

    QFile::remove(pdfOut);
    const ImgHandle before = frmMain->WorkImage;
    answer(QStringLiteral("キャンセル"));
    frmMain->CopyStartClick(frmMain->ui->CopyStart);
    EXPECT_EQ(frmMain->WorkImage, before);
    EXPECT_FALSE(QFile::exists(pdfOut));
}

// 2in1 from a feeder that reads both sides (the test feeder chosen as the two-sided
// source): the last sheet holds a front and its back, the back turned by a short binding.
TEST_F(CombinedCopy, TheBacksOfATwoSidedFeederTurnBeforeTheyTakeACell)
{
    source(imaging::sane::Source::FeederDuplex);
    imaging::sane::SetOptionOverrides({{"source", "Automatic Document Feeder"}, {"test-picture", "Color pattern"}});
    choose("combine", "2");
    const auto lastSheet = [&](const char* binding) {
        choose("binding", binding);
        QFile::remove(pdfOut);
        frmMain->CopyStartClick(frmMain->ui->CopyStart);
        EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
        EXPECT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
        return held(frmMain->ScanImage);
    };
    const QImage upright = lastSheet("long");
    ASSERT_EQ(upright.size(), A4Sheet());
    EXPECT_NE(lastSheet("short"), upright);
    source(imaging::sane::Source::Feeder);
    EXPECT_EQ(lastSheet("short"), upright);
}

TEST_F(CombinedCopy, FeederStacksOfTenGiveFiveAndThreeSheetsInOneJob)
{
    source(imaging::sane::Source::Feeder);
    for (const auto& [combine, sheets] : {std::pair{"2", 5}, std::pair{"4", 3}}) {
        SCOPED_TRACE(combine);
        QFile::remove(pdfOut);
        choose("combine", combine);
        frmMain->CopyStartClick(frmMain->ui->CopyStart);
        ASSERT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
        ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
        EXPECT_EQ(PdfPageCount(pdfOut), sheets);
        EXPECT_TRUE(asked.isEmpty()) << "the feeder asks nothing";
        EXPECT_EQ(frmMain->ui->CopiedCount->text(), QStringLiteral("%1 枚コピーしました").arg(sheets));
        // The last sheet is held: 4in1 of ten leaves two originals on it.
        const QImage sheet = held(frmMain->ScanImage);
        ASSERT_EQ(sheet.size(), A4Sheet());
        if (sheets == 3) {
            EXPECT_GT(DarkIn(sheet, 0.5, 0, 1, 0.5), 0.2);
            EXPECT_EQ(DarkIn(sheet, 0, 0.5, 1, 1), 0);
        } else {
            EXPECT_GT(DarkIn(sheet, 0, 0.5, 1, 1), 0.2);
        }
    }
}

// Two-sided originals on a one-sided feeder (two passes of ten): every side is an original,
// so that twenty sides give ten sheets (2in1) or five (4in1); a second pass that reads
// nothing leaves the ten fronts, said, on five sheets.
TEST_F(CombinedCopy, ManualDuplexCombinesEverySide)
{
    source(imaging::sane::Source::Feeder);
    choose("sides", "2-1");
    struct Case {
        const char* combine;
        bool backsRead;
        int sheets;
    };
    for (const Case c : {Case{"2", true, 10}, Case{"4", true, 5}, Case{"2", false, 5}}) {
        SCOPED_TRACE(std::string(c.combine) + (c.backsRead ? " both passes" : " fronts only"));
        QFile::remove(pdfOut);
        prompter->messages.clear();
        imaging::sane::SetOptionOverrides({});
        choose("combine", c.combine);
        if (!c.backsRead)
            prompter->beforeQuestion = [] {
                imaging::sane::SetOptionOverrides({{"read-return-value", "SANE_STATUS_NO_DOCS"}});
            };
        frmMain->CopyStartClick(frmMain->ui->CopyStart);
        EXPECT_EQ(prompter->messages.size(), c.backsRead ? 0u : 1u) << prompter->messageTexts().join("|").toStdString();
        ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
        EXPECT_EQ(PdfPageCount(pdfOut), c.sheets);
        EXPECT_EQ(frmMain->ui->CopiedCount->text(), QStringLiteral("%1 枚コピーしました").arg(c.sheets));
        EXPECT_EQ(held(frmMain->ScanImage).size(), A4Sheet()) << "the last sheet is held";
    }
}

// The printed page read back: a sheet with its first original only shows that original in
// its cell, the top half for 2in1 and the top-left quarter for 4in1, against the whole
// sheet's dark box.
TEST_F(CombinedCopy, ThePrintedPageShowsEachCellInItsPlace)
{
    choose("combine", "2");
    answer(QStringLiteral("読み取り"));
    frmMain->BitBtn2Click(frmMain->ui->BitBtn2_1);
    ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
    const QRectF whole = testing_support::PdfDarkBoxCm(pdfOut, 50);
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_NEAR(whole.height(), 28.57, 1.0) << "both halves printed";
    struct Case {
        const char* combine;
        double width, height;  // of the whole sheet's box
    };
    for (const Case c : {Case{"2", 1.0, 0.5}, Case{"4", 0.5, 0.5}}) {
        SCOPED_TRACE(c.combine);
        QFile::remove(pdfOut);
        choose("combine", c.combine);
        answer(QStringLiteral("ここまでで印刷"));
        frmMain->BitBtn2Click(frmMain->ui->BitBtn2_1);
        ASSERT_TRUE(testing_support::WaitForPdf(pdfOut, 60000));
        const QRectF one = testing_support::PdfDarkBoxCm(pdfOut, 50);
        EXPECT_NEAR(one.left(), whole.left(), 0.6);
        EXPECT_NEAR(one.top(), whole.top(), 0.6);
        EXPECT_NEAR(one.width(), whole.width() * c.width, 0.8);
        EXPECT_NEAR(one.height(), whole.height() * c.height, 0.8);
    }
}

}  // namespace
