// The copier's choices on the way to the printer: two-sided prints on the two-sided and
// the one-sided driverless printer, sets and groups of three copies in the order the
// printer received them, and a stack kept as one PDF file. The pages are held copies of
// different heights of ink, printed as the pages of one stack.
#include "forms/main_window/frmmain.h"
#include "imaging/print/print_job.h"
#include "imaging/print/print_service.h"
#include "imaging/print/printer_config.h"
#include "support/app_fixture.h"
#include "support/devices.h"
#include "support/images.h"
#include "support/pdf_images.h"
#include "support/tools.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>

namespace {

using copier::Options;
using testing_support::RasterPage;

class CopierPrint : public testing_support::StartedAppFixture {
protected:
    QTemporaryDir config;
    testing_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().toLocal8Bit()};

    void SetUp() override
    {
        if (qEnvironmentVariable("CUPS_SERVER").isEmpty())
            GTEST_SKIP() << "no private CUPS server (scripts/test starts one)";
        StartedAppFixture::SetUp();
        imaging::printing::ForgetPrinters();
    }
    static void usePrinter(const QString& queue, int copies = 1)
    {
        imaging::PrinterConfig printer;
        printer.printer = queue;
        printer.copies = copies;
        ASSERT_TRUE(imaging::SavePrinterConfig(printer));
    }
    // Page n (from 1) carries a band of ink n tenths of its height tall.
    static QImage page(int n)
    {
        QImage image = testing_support::Filled(100, 140, QImage::Format_Grayscale8, 255);
        for (int y = 0; y < 14 * n; ++y) memset(image.scanLine(y), 0, 100);
        return image;
    }
    // The pages printed as one stack; false when a page could not go.
    bool printStack(int pages)
    {
        ImgKitDC job = nullptr;
        bool ok = true;
        for (int n = 1; n <= pages && ok; ++n) {
            testing_support::HoldCopy(page(n));
            ok = frmMain->PrintWorkImage(job, ImgKitGetPrinterStreamDC);
        }
        if (job) ImgKitReleasePrinterDC(job);
        imaging::printing::WaitForFollowUps(60000);
        return ok;
    }
    // Which page each raster page is, by its band's height (the sheet is 285.7 mm tall; 0
    // an empty side). A printer that puts its sheets face up is sent them last first.
    static std::vector<int> order(const std::vector<RasterPage>& raster)
    {
        std::vector<int> out;
        for (const RasterPage& p : raster) out.push_back(int(std::lround(p.darkBoxMm.height() / 28.57)));
        return out;
    }
    static std::vector<int> reversed(std::vector<int> v)
    {
        std::reverse(v.begin(), v.end());
        return v;
    }
    // The size of every page of a PDF file, in centimetres.
    static std::vector<QSizeF> pageSizesCm(const QString& pdf)
    {
        std::vector<QSizeF> out;
        const QString info = testing_support::RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                                   QStringLiteral("-l"), QStringLiteral("999"), pdf});
        for (const QString& line : info.split(QLatin1Char('\n'))) {
            const QStringList f = line.simplified().split(QLatin1Char(' '));
            if (f.size() >= 7 && f[0] == QLatin1String("Page") && f[2] == QLatin1String("size:"))
                out.push_back(QSizeF(f[3].toDouble(), f[5].toDouble()) * 2.54 / 72);
        }
        return out;
    }
    std::vector<RasterPage> printedOn(const QString& spool, int pages)
    {
        const QStringList before = testing_support::SpoolFiles(spool);
        EXPECT_TRUE(printStack(pages));
        const QString file = testing_support::WaitForSpoolFile(spool, before, 60000);
        EXPECT_FALSE(file.isEmpty()) << "the printer received no job";
        return testing_support::ReadPwgRaster(file);
    }
};

TEST_F(CopierPrint, TwoSidedPrintsAskTheTwoSidedPrinterByTheBinding)
{
    const QString queue = qEnvironmentVariable("MIRABO_TEST_IPP_DUPLEX_QUEUE");
    const QString spool = qEnvironmentVariable("MIRABO_TEST_IPP_DUPLEX_SPOOL");
    if (queue.isEmpty()) GTEST_SKIP() << "no two-sided IPP printer";
    usePrinter(queue);
    struct Case {
        const char* sides;
        const char* binding;
        bool duplex, tumble;
    };
    for (const Case c : {Case{"1-2", "long", true, false}, Case{"2-2", "short", true, true},
                         Case{"2-1", "long", false, false}}) {
        SCOPED_TRACE(std::string(c.sides) + " " + c.binding);
        Options o;
        ASSERT_TRUE(o.set("sides", QString::fromLatin1(c.sides)));
        ASSERT_TRUE(o.set("binding", QString::fromLatin1(c.binding)));
        frmMain->CopierChoices = o;
        // Three pages: on both sides the last back stays empty, nothing else is added.
        const std::vector<RasterPage> raster = printedOn(spool, 3);
        const std::vector<int> sides = c.duplex ? std::vector<int>{1, 2, 3, 0} : std::vector<int>{1, 2, 3};
        EXPECT_THAT(order(raster), ::testing::AnyOf(::testing::Eq(sides), ::testing::Eq(reversed(sides))));
        for (const RasterPage& p : raster) {
            EXPECT_EQ(p.duplex, c.duplex);
            EXPECT_EQ(p.tumble, c.tumble);
        }
    }
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
}

TEST_F(CopierPrint, TheOneSidedPrinterPrintsOneSidedAndSaysSoOnce)
{
    const QString queue = qEnvironmentVariable("MIRABO_TEST_IPP_QUEUE");
    const QString spool = qEnvironmentVariable("MIRABO_TEST_IPP_SPOOL");
    if (queue.isEmpty()) GTEST_SKIP() << "no IPP printer";
    imaging::ResetPrintNoticesForTests();
    usePrinter(queue);
    ASSERT_TRUE(frmMain->CopierChoices.set("sides", QStringLiteral("2-2")));
    for (int run = 0; run < 2; ++run) {
        const std::vector<RasterPage> raster = printedOn(spool, 1);
        ASSERT_EQ(raster.size(), 1u);
        for (const RasterPage& p : raster) EXPECT_FALSE(p.duplex);
    }
    EXPECT_EQ(prompter->messageTexts(),
              QStringList{QStringLiteral("プリンタ「%1」は両面に印刷できません。片面に印刷します。").arg(queue)});
}

TEST_F(CopierPrint, ThreeCopiesComeOutAsSetsOrAsGroups)
{
    const QString queue = qEnvironmentVariable("MIRABO_TEST_IPP_QUEUE");
    const QString spool = qEnvironmentVariable("MIRABO_TEST_IPP_SPOOL");
    if (queue.isEmpty()) GTEST_SKIP() << "no IPP printer";
    usePrinter(queue, 3);
    using ::testing::AnyOf;
    using ::testing::Eq;
    const std::vector<int> sets{1, 2, 1, 2, 1, 2}, groups{1, 1, 1, 2, 2, 2};
    EXPECT_THAT(order(printedOn(spool, 2)), AnyOf(Eq(sets), Eq(reversed(sets)))) << "ソート, the default";
    ASSERT_TRUE(frmMain->CopierChoices.set("collate", QStringLiteral("false")));
    EXPECT_THAT(order(printedOn(spool, 2)), AnyOf(Eq(groups), Eq(reversed(groups)))) << "グループ";
    EXPECT_TRUE(prompter->messages.empty()) << prompter->messageTexts().join("|").toStdString();
}

TEST_F(CopierPrint, AStackToPdfIsOneFileOfItsPagesAtTheirPrintSize)
{
    QTemporaryDir out;
    ASSERT_TRUE(frmMain->CopierChoices.set("destination", QStringLiteral("pdf")));
    ASSERT_TRUE(frmMain->CopierChoices.set("pdf_folder", out.path()));
    const QString pdfQueueOut = qEnvironmentVariable("MIRABO_TEST_PDF_OUT");
    QFile::remove(pdfQueueOut);
    usePrinter(qEnvironmentVariable("MIRABO_TEST_CUPS_QUEUE"));
    ASSERT_TRUE(printStack(3));
    const QStringList files = QDir(out.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ミラボ-\\d{8}-\\d{6}\\.pdf$")).match(files[0]).hasMatch()) << files[0].toStdString();
    const QString file = QDir(out.path()).filePath(files[0]);
    EXPECT_EQ(testing_support::PdfPageCount(file), 3);
    const std::vector<QSizeF> sizes = pageSizesCm(file);
    EXPECT_EQ(sizes.size(), 3u);
    for (const QSizeF& cm : sizes) {
        EXPECT_NEAR(cm.width(), 20.92, 0.05);
        EXPECT_NEAR(cm.height(), 28.57, 0.05);
    }
    EXPECT_EQ(prompter->messageTexts(), QStringList{QStringLiteral("PDF ファイルに保存しました。\n%1").arg(file)});
    EXPECT_FALSE(QFile::exists(pdfQueueOut)) << "nothing went to the printer";

    // Both: the same stack printed as well.
    prompter->messages.clear();
    ASSERT_TRUE(frmMain->CopierChoices.set("destination", QStringLiteral("both")));
    ASSERT_TRUE(printStack(2));
    ASSERT_TRUE(testing_support::WaitForPdf(pdfQueueOut, 60000));
    EXPECT_EQ(testing_support::PdfPageCount(pdfQueueOut), 2);
    EXPECT_EQ(QDir(out.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), 2);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_TRUE(prompter->messages[0].text.startsWith(QStringLiteral("PDF ファイルに保存しました。")));
}

TEST_F(CopierPrint, AFolderThatTakesNoFileIsSaidAndNothingPrintsInItsPlace)
{
    QTemporaryDir out;
    const QString missing = out.filePath(QStringLiteral("なし"));
    const QString pdfQueueOut = qEnvironmentVariable("MIRABO_TEST_PDF_OUT");
    usePrinter(qEnvironmentVariable("MIRABO_TEST_CUPS_QUEUE"));
    for (const char* destination : {"pdf", "both"}) {
        SCOPED_TRACE(destination);
        QFile::remove(pdfQueueOut);
        prompter->messages.clear();
        ASSERT_TRUE(frmMain->CopierChoices.set("destination", QString::fromLatin1(destination)));
        ASSERT_TRUE(frmMain->CopierChoices.set("pdf_folder", missing));
        EXPECT_FALSE(printStack(2)) << "the stack ends at its first page";
        ASSERT_EQ(prompter->messages.size(), 1u);
        EXPECT_TRUE(prompter->messages[0].text.startsWith(QStringLiteral("PDF ファイルを作成できませんでした。\n%1/ミラボ-").arg(missing)))
            << prompter->messages[0].text.toStdString();
        EXPECT_TRUE(prompter->messages[0].text.endsWith(QStringLiteral("フォルダが見つかりません。")));
        EXPECT_FALSE(QFile::exists(pdfQueueOut));
    }
}

}  // namespace
