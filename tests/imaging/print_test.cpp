// Printing: a page on the private CUPS server's PDF queue, a PDF file when there is no
// printer at all, and handles that are 0 or released.
#include "device_env.h"

#include "imaging/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/print_job.h"

#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <gtest/gtest.h>

namespace {

constexpr int kRenderDpi = 150;
constexpr double kCmPerPixel = 2.54 / kRenderDpi;

ImgHandle BlackImage(int w, int h)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    img.fill(0);
    return imaging::Store(img);
}

// Prints one image into a rectangle; false when a step fails.
bool PrintPage(ImgHandle image, const PrintRect& rect, QString* pdfFile = nullptr)
{
    ImgKitDC dc = ImgKitGetPrinterDC();
    if (!dc) return false;
    if (pdfFile) *pdfFile = imaging::PrintJobPdfFile(dc);
    const bool ok = ImgKitPrintStart(dc, 0) == 1 && ImgKitPrint(nullptr, dc, image, &rect, 0) == 1 &&
                    ImgKitPrintEnd(dc) == 1;
    ImgKitReleasePrinterDC(dc);
    return ok;
}

// The printed image's box in centimetres from the page's top-left corner.
QRectF PrintedBoxCm(const QString& pdf, double* fill)
{
    const QImage page = testenv::RenderPdf(pdf, kRenderDpi);
    if (page.isNull()) return {};
    const QRect box = testenv::DarkBox(page, fill);
    return QRectF(box.left() * kCmPerPixel, box.top() * kCmPerPixel, box.width() * kCmPerPixel,
                  box.height() * kCmPerPixel);
}

TEST(PrintRules, UnitsAndBands)
{
    const QRectF dots = imaging::PrintRectToDots(PrintRect{254, 0, 2092, 2857}, 1200);
    EXPECT_DOUBLE_EQ(dots.left(), 1200);
    EXPECT_NEAR(dots.width(), 9883.46, 0.01);
    EXPECT_NEAR(dots.height(), 13497.64, 0.01);
    const QImage a4(2480, 3508, QImage::Format_RGB888);
    EXPECT_EQ(imaging::BandRows(a4), (8 << 20) / a4.bytesPerLine());
    EXPECT_EQ(imaging::BandRows(QImage(10, 3, QImage::Format_Mono)), 16);
}

// The default printer is the private server's PDF queue (5 mm margins on A4): the image
// lands at the top-left of the printable area at PrintRect's size. 20.92 cm from a margin
// of 5 mm runs 4.2 mm past the sheet's right edge, so the width is read from the PDF's
// image, the position and the height from the rendered page.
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
    ASSERT_TRUE(testenv::WaitForPdf(out, 60000)) << "the queue wrote no PDF";
    double width = 0, height = 0;
    int bands = 0;
    ASSERT_TRUE(testenv::PdfImageSizeCm(out, &width, &height, &bands));
    EXPECT_NEAR(width, 20.92, 0.05);
    EXPECT_NEAR(height, 28.57, 0.05);
    EXPECT_GT(bands, 1);  // streamed in bands
    double fill = 0;
    const QRectF box = PrintedBoxCm(out, &fill);
    EXPECT_NEAR(box.left(), 0.5, 0.05);
    EXPECT_NEAR(box.top(), 0.5, 0.05);
    EXPECT_NEAR(box.right(), 21.0, 0.05);  // cut by the sheet's edge
    EXPECT_NEAR(box.height(), 28.57, 0.05);
    EXPECT_GT(fill, 0.995);  // the bands join without a gap
}

// No printer known at all: the libcups of this process is pointed at a server that does
// not exist. The page becomes a PDF file in the current folder.
class NoPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (!QPrinterInfo::availablePrinters().isEmpty())
            GTEST_SKIP() << "this process already knows printers; run this test on its own";
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override
    {
        if (!oldCwd.isEmpty()) QDir::setCurrent(oldCwd);
    }

    QTemporaryDir dir;
    testenv::ScopedEnv cups{"CUPS_SERVER", QTemporaryDir().path().toLocal8Bit() + "/none.sock"};
    QString oldCwd;
};

TEST_F(NoPrinterTest, PageGoesToAPdfFileInTheCurrentFolder)
{
    const ImgHandle image = BlackImage(600, 300);
    QString pdfFile;
    ASSERT_TRUE(PrintPage(image, PrintRect{100, 200, 1000, 500}, &pdfFile));
    ImgKitMemFree(image);
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("ミラボ印刷-*.pdf")});
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QDir(dir.path()).filePath(files[0]), pdfFile);
    double fill = 0;
    const QRectF box = PrintedBoxCm(pdfFile, &fill);
    EXPECT_NEAR(box.left(), 0.5 + 1.0, 0.05);
    EXPECT_NEAR(box.top(), 0.5 + 2.0, 0.05);
    EXPECT_NEAR(box.width(), 10.0, 0.05);
    EXPECT_NEAR(box.height(), 5.0, 0.05);
    EXPECT_GT(fill, 0.995);
    // A second job in the same second gets a name of its own.
    EXPECT_NE(imaging::FallbackPdfName(dir.path()), pdfFile);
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
