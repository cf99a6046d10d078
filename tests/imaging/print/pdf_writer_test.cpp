// The PDF writer: every colour kind read back by poppler (pdfimages -list and the
// extracted pixels), pages of their own size, and a device that fails.
#include "imaging/print/pdf_writer.h"

#include "imaging/images/thread_pool.h"
#include "support/images.h"
#include "support/pdf_images.h"
#include "support/tools.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using imaging::pdf::Encoding;

using testing_support::MeanDifference;
using testing_support::PdfFirstImage;
using testing_support::RunTool;

// A page-like picture: text-like strokes on white, a grey wedge and a colour patch, so
// that every band differs and a band out of place shows.
QImage Picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            uchar* p = row + 3 * x;
            const bool stroke = (y / 7) % 5 == 0 && (x / 3) % 4 != 0;
            if (y > h / 2)
                p[0] = uchar(255 * x / w), p[1] = uchar(255 * y / h), p[2] = uchar(255 - 255 * x / w);
            else
                p[0] = p[1] = p[2] = stroke ? 0 : (x > w / 2 ? uchar(255 * y / (h / 2 + 1)) : 255);
        }
    }
    return img;
}

bool WritePdf(const QString& path, const QImage& image, const QSizeF& page, const QRectF& place,
              Encoding encoding = Encoding::Auto)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    imaging::pdf::Writer w(&f);
    w.setTitle(QStringLiteral("ミラボ"));
    imaging::pdf::ImageOptions o;
    o.encoding = encoding;
    return w.addPage(page, image, place, o) && w.finish();
}

struct KindCase {
    const char* name;
    QImage::Format format;
    bool greyPalette;
    Encoding encoding;
    const char* colour;
    int bpc;
    const char* encodingListed;
    double maxDifference;  // mean per channel, 0..255
};

class PdfWriterKinds : public ::testing::TestWithParam<KindCase> {};

// Each kind of image: the listed size, resolution, colour space, bits and encoding, and
// the pixels poppler decodes equal to the image's (exactly for the lossless ones). The
// page is wide enough and tall enough for many bands of the pool.
TEST_P(PdfWriterKinds, ReadBackByPoppler)
{
    const KindCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int w = 1203, h = 1517;  // odd sizes: bands and blocks do not divide them
    QImage image = Picture(w, h);
    if (c.format == QImage::Format_Mono)
        image = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    else if (c.format == QImage::Format_Indexed8 && c.greyPalette)
        image = image.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_Indexed8);
    else
        image = image.convertToFormat(c.format);
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    // 300 pixels to the inch, 1 cm from the page's top-left corner.
    const QRectF place(imaging::pdf::kPointsPerCm, imaging::pdf::kPointsPerCm, w * 72.0 / 300, h * 72.0 / 300);
    ASSERT_TRUE(WritePdf(pdf, image, QSizeF(595.276, 841.89), place, c.encoding));
    const std::vector<testing_support::PdfImage> images = testing_support::PdfImages(pdf);
    EXPECT_EQ(images.size(), 1u);
    ASSERT_FALSE(images.empty());
    const testing_support::PdfImage& l = images.back();
    EXPECT_EQ(l.width, w);
    EXPECT_EQ(l.height, h);
    EXPECT_EQ(l.colour, QLatin1String(c.colour));
    EXPECT_EQ(l.bpc, c.bpc);
    EXPECT_EQ(l.encoding, QLatin1String(c.encodingListed));
    EXPECT_NEAR(l.xppi, 300, 1);
    EXPECT_NEAR(l.yppi, 300, 1);
    const QImage back = PdfFirstImage(pdf, dir.path());
    ASSERT_FALSE(back.isNull());
    const QImage expected = c.bpc == 1 || QLatin1String(c.colour) == QLatin1String("gray")
                                ? image.convertToFormat(QImage::Format_Grayscale8)
                                : image;
    const double d = MeanDifference(back, expected);
    if (c.maxDifference == 0)
        EXPECT_EQ(d, 0);
    else
        EXPECT_LT(d, c.maxDifference);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PdfWriterKinds,
    ::testing::Values(
        KindCase{"Mono", QImage::Format_Mono, false, Encoding::Auto, "gray", 1, "image", 0},
        KindCase{"Grey", QImage::Format_Grayscale8, false, Encoding::Auto, "gray", 8, "jpeg", 2.0},
        KindCase{"GreyPalette", QImage::Format_Indexed8, true, Encoding::Auto, "gray", 8, "jpeg", 2.0},
        KindCase{"Colour24", QImage::Format_RGB888, false, Encoding::Auto, "rgb", 8, "jpeg", 2.5},
        KindCase{"Colour32", QImage::Format_RGB32, false, Encoding::Auto, "rgb", 8, "jpeg", 2.5},
        KindCase{"ColourPalette", QImage::Format_Indexed8, false, Encoding::Auto, "rgb", 8, "jpeg", 4.0},
        KindCase{"Colour16", QImage::Format_RGB16, false, Encoding::Auto, "rgb", 8, "jpeg", 2.5},
        KindCase{"GreyLossless", QImage::Format_Grayscale8, false, Encoding::Flate, "gray", 8, "image", 0},
        KindCase{"ColourLossless", QImage::Format_RGB888, false, Encoding::Flate, "rgb", 8, "image", 0}),
    [](const ::testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

// A one-bit image whose palette has white first is written with a decode array: the
// black pixels stay black.
TEST(PdfWriter, OneBitPaletteOrderKeepsBlackBlack)
{
    QTemporaryDir dir;
    QImage image(64, 40, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 10; y < 20; ++y)
        for (int x = 0; x < 32; ++x) image.setPixel(x, y, 1);
    const QString pdf = dir.filePath(QStringLiteral("mono.pdf"));
    ASSERT_TRUE(WritePdf(pdf, image, QSizeF(200, 200), QRectF(0, 0, 64, 40)));
    const QImage back = PdfFirstImage(pdf, dir.path()).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(back.size(), image.size());
    EXPECT_EQ(qGray(back.pixel(5, 15)), 0);
    EXPECT_EQ(qGray(back.pixel(40, 15)), 255);
    EXPECT_EQ(qGray(back.pixel(5, 5)), 255);
}

// Pages of their own size in one document, the image where it was placed, the title.
TEST(PdfWriter, PagesOfTheirOwnSizeAndPlace)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("two.pdf"));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        imaging::pdf::Writer w(&f);
        w.setTitle(QStringLiteral("ミラボ"));
        QImage black(300, 200, QImage::Format_Grayscale8);
        black.fill(0);
        // A4 portrait, the image 3 cm from the left and 5 cm from the top, 6 × 4 cm.
        const double k = imaging::pdf::kPointsPerCm;
        ASSERT_TRUE(w.addPage(QSizeF(21.0 * k, 29.7 * k), black, QRectF(3 * k, 5 * k, 6 * k, 4 * k)));
        // A landscape page, the image larger than the page: cut by its edges.
        ASSERT_TRUE(w.addPage(QSizeF(29.7 * k, 21.0 * k), black, QRectF(-1 * k, -1 * k, 40 * k, 30 * k)));
        EXPECT_EQ(w.pageCount(), 2);
        ASSERT_TRUE(w.finish());
        EXPECT_FALSE(w.addPage(QSizeF(100, 100), black, QRectF(0, 0, 10, 10)));
    }
    const QString info = RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                         QStringLiteral("-l"), QStringLiteral("2"), pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+ミラボ\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+1 size:\\s+595.2\\d* x 841.8\\d*"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+2 size:\\s+841.8\\d* x 595.2\\d*"))));
    // The first page rendered at 100 dpi: the dark box at 3, 5 cm, 6 × 4 cm.
    const QRectF box = testing_support::PdfDarkBoxCm(pdf, 100);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(box.left(), 3.0, 0.05);
    EXPECT_NEAR(box.top(), 5.0, 0.05);
    EXPECT_NEAR(box.right(), 9.0, 0.05);
    EXPECT_NEAR(box.bottom(), 9.0, 0.05);
}

// A sink gets the document as it is made, the image a band at a time (so that it can be
// on its way while the rest is encoded), and the same bytes as a device gets.
TEST(PdfWriter, ASinkGetsTheSameDocumentBandByBand)
{
    const QImage colour = Picture(1203, 1517);
    for (const QImage& image : {colour, colour.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)}) {
        SCOPED_TRACE(image.depth());
        const QSizeF page(595.276, 841.89);
        const QRectF place(10, 20, 300, 400);
        QBuffer device;
        device.open(QIODevice::WriteOnly);
        imaging::pdf::Writer whole(&device);
        ASSERT_TRUE(whole.addPage(page, image, place) && whole.finish());
        QByteArray joined;
        int pieces = 0;
        imaging::pdf::Writer streamed([&](QByteArray bytes) {
            joined += bytes;
            ++pieces;
        });
        ASSERT_TRUE(streamed.addPage(page, image, place) && streamed.finish());
        EXPECT_EQ(joined, device.data());
        const int rows = imaging::pdf::BandRowsFor(image.width(), image.height(), imaging::ParallelThreads());
        EXPECT_GT(pieces, (image.height() + rows - 1) / rows);
    }
}

// A sink that keeps the first band waiting (a server slow to take it) while the pool
// finishes the others: the bands still come in their order, and the document is the one a
// device gets.
TEST(PdfWriter, ASlowSinkGetsTheBandsInOrder)
{
    const QImage image = Picture(1203, 4000);
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    imaging::pdf::Writer whole(&device);
    ASSERT_TRUE(whole.addPage(QSizeF(595.276, 841.89), image, QRectF(0, 0, 288, 958)) && whole.finish());
    QByteArray joined;
    int pieces = 0;
    imaging::pdf::Writer slow([&](QByteArray bytes) {
        if (bytes.startsWith("\xFF\xD8")) QThread::msleep(200);  // the image's first band
        ++pieces;
        joined += bytes;
    });
    ASSERT_TRUE(slow.addPage(QSizeF(595.276, 841.89), image, QRectF(0, 0, 288, 958)) && slow.finish());
    EXPECT_EQ(joined, device.data());
}

// A device that refuses the bytes: the page and the document fail.
TEST(PdfWriter, AFailingDeviceFails)
{
    QBuffer closed;  // never opened
    imaging::pdf::Writer w(&closed);
    QImage image(10, 10, QImage::Format_Grayscale8);
    image.fill(0);
    EXPECT_FALSE(w.addPage(QSizeF(100, 100), image, QRectF(0, 0, 10, 10)));
    EXPECT_FALSE(w.finish());
    imaging::pdf::Writer empty(&closed);
    EXPECT_FALSE(empty.addPage(QSizeF(100, 100), QImage(), QRectF(0, 0, 10, 10)));
}

TEST(PdfWriter, BandRows)
{
    EXPECT_EQ(imaging::pdf::BandRowsFor(2480, 3508, 15), 64);   // 3508 / 60 → 59 → 64
    EXPECT_EQ(imaging::pdf::BandRowsFor(100, 10, 15), 16);
    EXPECT_EQ(imaging::pdf::BandRowsFor(100, 10000, 1), 2512);
    // A colour A4 page at 600 dpi: about a megabyte of rows a band, not 1/60 of the page.
    EXPECT_EQ(imaging::pdf::BandRowsFor(4961, 7016, 15), 64);
    EXPECT_EQ(imaging::pdf::BandRowsFor(4961, 7016, 15, 4964), 128);  // grey rows: 1/60 of the page
    // A very wide page: the restart interval (blocks in a band) stays within 16 bits.
    const int rows = imaging::pdf::BandRowsFor(60000, 60000, 1);
    EXPECT_LE((60000 + 7) / 8 * (rows / 8), 65535);
    EXPECT_EQ(rows % 16, 0);
}

}  // namespace
