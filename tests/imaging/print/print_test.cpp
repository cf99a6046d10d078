// Printing: a page on the private CUPS server's PDF queue, a PDF file when there is no
// printer at all, and handles that are 0 or released.
#include "imaging/images/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/print/print_job.h"
#include "imaging/print/print_placement.h"
#include "imaging/print/print_service.h"
#include "support/devices.h"
#include "support/images.h"
#include "support/pdf_images.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

constexpr int kRenderDpi = 150;  // fine enough for the placement to a third of a millimetre

using testing_support::BlackImage;

// Prints one image into a rectangle; false when a step fails.
bool PrintPage(ImgHandle image, const PrintRect& rect, QString* pdfFile = nullptr)
{
    ImgKitDC dc = ImgKitGetPrinterDC();
    if (!dc) return false;
    if (pdfFile) *pdfFile = imaging::PrintJobTarget(dc).printer.isEmpty() ? QStringLiteral("no printer") : QString();
    const bool ok = ImgKitPrintStart(dc, 0) == 1 && ImgKitPrint(nullptr, dc, image, &rect, 0) == 1 &&
                    ImgKitPrintEnd(dc) == 1;
    ImgKitReleasePrinterDC(dc);
    return ok;
}

// Where the rectangle lands on a sheet (millimetres from the page's top-left corner).
TEST(PrintRules, PlacementOnTheSheet)
{
    struct Case {
        const char* what;
        QSizeF sheetMm;
        PrintRect rect;
        bool landscape;
        double leftMm, topMm;
    };
    const Case cases[] = {
        // An A4 copy fits the A4 sheet: centred, 0.4 mm each side, 5.65 mm above and below.
        {"A4 copy", {210, 297}, {0, 0, 2092, 2857}, false, 0.4, 5.65},
        // The centimetre that a copy without the printer margin gets back still fits.
        {"A4 without the margin", {210, 297}, {0, 0, 2092, 2957}, false, 0.4, 0.65},
        // A small wide rectangle fits upright: the sheet stays upright.
        {"small wide", {210, 297}, {0, 0, 1500, 1000}, false, 30, 98.5},
        // 26 × 18 cm does not fit upright: the sheet turns, and it fits.
        {"wide free size", {210, 297}, {0, 0, 2600, 1800}, true, 18.5, 15},
        // Larger than the sheet both ways and taller than wide: upright, cut evenly.
        {"210 %", {210, 297}, {0, 0, 4393, 6000}, false, -114.65, -151.5},
        // Larger and wider than high: turned, cut evenly.
        {"huge wide", {210, 297}, {0, 0, 5000, 3000}, true, -101.5, -45},
        // Letter is shorter than an A4 copy: upright, a little cut at the top and bottom.
        {"A4 copy on Letter", {215.9, 279.4}, {0, 0, 2092, 2857}, false, 3.35, -3.15},
        // A sheet given landscape is the same sheet.
        {"sheet given landscape", {297, 210}, {0, 0, 2092, 2857}, false, 0.4, 5.65},
    };
    constexpr double kMm = 72.0 / 25.4;
    for (const Case& c : cases) {
        const imaging::Placement p = imaging::PlaceOnSheet(c.sheetMm, c.rect);
        EXPECT_EQ(p.landscape, c.landscape) << c.what;
        const double longSide = std::max(c.sheetMm.width(), c.sheetMm.height()) * kMm;
        EXPECT_NEAR(p.landscape ? p.pagePt.width() : p.pagePt.height(), longSide, 1e-6) << c.what;
        EXPECT_NEAR(p.imagePt.left() / kMm, c.leftMm, 1e-6) << c.what;
        EXPECT_NEAR(p.imagePt.top() / kMm, c.topMm, 1e-6) << c.what;
        // Never scaled: the rectangle's own size.
        EXPECT_NEAR(p.imagePt.width() / kMm, c.rect.Width / 10.0, 1e-6) << c.what;
        EXPECT_NEAR(p.imagePt.height() / kMm, c.rect.Height / 10.0, 1e-6) << c.what;
    }
}

// The default printer is the private server's PDF queue (5 mm margins on A4): the image
// is centred on the A4 sheet at PrintRect's size, 0.4 mm from its left and right edges.
TEST(PrintTest, PageOnTheDefaultPrinterHasTheRectsSize)
{
    const QString out = qEnvironmentVariable("MIRABO_TEST_PDF_OUT");
    if (qEnvironmentVariable("CUPS_SERVER").isEmpty() || out.isEmpty())
        GTEST_SKIP() << "no private CUPS server: run under scripts/test, or eval \"$(scripts/private-cups start DIR)\"";
    QFile::remove(out);
    const ImgHandle image = BlackImage(2480, 3508);
    QString pdfFile;
    ASSERT_TRUE(PrintPage(image, PrintRect{0, 0, 2092, 2857}, &pdfFile));
    EXPECT_TRUE(pdfFile.isEmpty()) << "printed to a file instead of the queue";
    ImgKitMemFree(image);
    ASSERT_TRUE(testing_support::WaitForPdf(out, 60000)) << "the queue wrote no PDF";
    double width = 0, height = 0;
    int bands = 0;
    ASSERT_TRUE(testing_support::PdfImageSizeCm(out, &width, &height, &bands));
    EXPECT_NEAR(width, 20.92, 0.05);
    EXPECT_NEAR(height, 28.57, 0.05);
    EXPECT_EQ(bands, 1);  // the bands of the encoder make one image
    double fill = 0;
    const QRectF box = testing_support::PdfDarkBoxCm(out, kRenderDpi, &fill);
    EXPECT_NEAR(box.left(), 0.04, 0.03);
    EXPECT_NEAR(box.top(), 0.565, 0.03);
    EXPECT_NEAR(box.width(), 20.92, 0.03);
    EXPECT_NEAR(box.height(), 28.57, 0.03);
    EXPECT_GT(fill, 0.995);  // the bands join without a gap
}

// No printer known at all: the libcups of this process is pointed at a server that does
// not exist. The page becomes a PDF file in the current folder.
class NoPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        imaging::printing::ForgetPrinters();
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override
    {
        if (!oldCwd.isEmpty()) QDir::setCurrent(oldCwd);
        imaging::printing::ForgetPrinters();
    }

    QTemporaryDir dir;
    testing_support::ScopedEnv cups{"CUPS_SERVER", QTemporaryDir().path().toLocal8Bit() + "/none.sock"};
    testing_support::PrompterScope prompter;  // the file's message is recorded, not shown
    QString oldCwd;
};

// The page is centred on an A4 sheet (moved by the rectangle's own Left and Top), and the
// user is told once per run where the file is.
TEST_F(NoPrinterTest, PageGoesToAPdfFileInTheCurrentFolder)
{
    imaging::ResetPrintNoticesForTests();
    const ImgHandle image = BlackImage(600, 300);
    ASSERT_TRUE(PrintPage(image, PrintRect{100, 200, 1000, 500}));
    const QString pdfFile = imaging::LastFallbackPdf();
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("ミラボ印刷-*.pdf")});
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QDir(dir.path()).filePath(files[0]), pdfFile);
    ASSERT_EQ(prompter.script().messages.size(), 1u);
    EXPECT_TRUE(prompter.script().messages[0].text.contains(pdfFile));
    double fill = 0;
    const QRectF box = testing_support::PdfDarkBoxCm(pdfFile, kRenderDpi, &fill);
    EXPECT_NEAR(box.left(), 5.5 + 1.0, 0.05);
    EXPECT_NEAR(box.top(), 12.35 + 2.0, 0.05);
    EXPECT_NEAR(box.width(), 10.0, 0.05);
    EXPECT_NEAR(box.height(), 5.0, 0.05);
    EXPECT_GT(fill, 0.995);
    // A second page in the same second gets a name of its own, and no second message.
    ASSERT_TRUE(PrintPage(image, PrintRect{0, 0, 1000, 500}));
    ImgKitMemFree(image);
    EXPECT_NE(imaging::LastFallbackPdf(), pdfFile);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("ミラボ印刷-*.pdf")}).size(), 2);
    EXPECT_EQ(prompter.script().messages.size(), 1u);
}

// The file is created new: a link planted under the name it would take is never followed
// (the next free name is taken), and a folder that cannot be written gives a message.
TEST_F(NoPrinterTest, TheFileIsCreatedExclusively)
{
    imaging::ResetPrintNoticesForTests();
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(QFile::link(target, imaging::FallbackPdfName(dir.path(), 0)));
    ASSERT_TRUE(QFile::link(target, imaging::FallbackPdfName(dir.path(), 1)));
    const ImgHandle image = BlackImage(60, 30);
    ASSERT_TRUE(PrintPage(image, PrintRect{0, 0, 1000, 500}));
    EXPECT_FALSE(QFileInfo::exists(target));
    const QString written = imaging::LastFallbackPdf();
    // The name of the second link or a later second: never one of the links.
    EXPECT_FALSE(QFileInfo(written).isSymLink());
    EXPECT_TRUE(testing_support::WaitForPdf(written, 1000));

    // A folder nobody may write in (root bypasses the mode, so the folder is made a file's
    // place that cannot exist: a folder removed under the process).
    QTemporaryDir gone;
    const QString goneDir = gone.path();
    QDir::setCurrent(goneDir);
    gone.remove();
    prompter.script().messages.clear();
    ASSERT_TRUE(PrintPage(image, PrintRect{0, 0, 1000, 500}));
    ImgKitMemFree(image);
    ASSERT_EQ(prompter.script().messages.size(), 1u);
    EXPECT_TRUE(prompter.script().messages[0].text.contains(QStringLiteral("作成できませんでした")));
}

TEST_F(NoPrinterTest, ZeroAndReleasedHandlesFail)
{
    const PrintRect rect{0, 0, 1000, 1000};
    const ImgHandle image = BlackImage(10, 10);
    EXPECT_EQ(ImgKitPrintStart(nullptr, 0), 0);
    EXPECT_EQ(ImgKitPrint(nullptr, nullptr, image, &rect, 0), 0);
    EXPECT_EQ(ImgKitPrintEnd(nullptr), 0);
    ImgKitReleasePrinterDC(nullptr);

    ImgKitDC dc = ImgKitGetPrinterDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(ImgKitPrint(nullptr, dc, image, &rect, 0), 0);  // no page begun
    EXPECT_EQ(ImgKitPrintEnd(dc), 0);
    ASSERT_EQ(ImgKitPrintStart(dc, 0), 1);
    EXPECT_EQ(ImgKitPrintStart(dc, 0), 0);  // begun already
    EXPECT_EQ(ImgKitPrint(nullptr, dc, 0, &rect, 0), 0);
    const ImgHandle gone = BlackImage(5, 5);
    ImgKitMemFree(gone);
    EXPECT_EQ(ImgKitPrint(nullptr, dc, gone, &rect, 0), 0);
    EXPECT_EQ(ImgKitPrint(nullptr, dc, image, nullptr, 0), 0);
    const PrintRect empty{0, 0, 0, 100};
    EXPECT_EQ(ImgKitPrint(nullptr, dc, image, &empty, 0), 0);
    EXPECT_EQ(ImgKitPrint(nullptr, dc, image, &rect, 0), 1);
    EXPECT_EQ(ImgKitPrintEnd(dc), 1);
    ImgKitReleasePrinterDC(dc);

    EXPECT_EQ(ImgKitPrintStart(dc, 0), 0);
    EXPECT_EQ(ImgKitPrint(nullptr, dc, image, &rect, 0), 0);
    EXPECT_EQ(ImgKitPrintEnd(dc), 0);
    ImgKitReleasePrinterDC(dc);  // twice: nothing happens
    ImgKitMemFree(image);
}

}  // namespace
