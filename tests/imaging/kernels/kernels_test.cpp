// The pixel kernels on small fixtures with results worked out by hand, and against plain
// reference versions on pages large enough to be split over the thread pool.
#include "imaging/kernels/kernels.h"

#include "imaging/images/image_buffers.h"
#include "imaging/kernels/reference_kernels.h"
#include "support/images.h"

#include <cstring>
#include <gtest/gtest.h>

using testing_support::Bytes;
using testing_support::Filled;
using testing_support::OneBit;
using testing_support::Random;
using testing_support::RandomOneBit;
using testing_support::Grey;

namespace {

std::vector<std::vector<int>> Rows(const QImage& image)
{
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < image.height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < image.width() * image.depth() / 8; ++x) rows.back().push_back(image.constScanLine(y)[x]);
    }
    return rows;
}

TEST(Kernels, BlurSpreadsAnImpulseByTheBinomialKernel)
{
    const QImage impulse = Grey({{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 160, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    EXPECT_EQ(Rows(imaging::Blur(impulse)),
              (std::vector<std::vector<int>>{{0, 0, 0, 0, 0}, {0, 10, 20, 10, 0}, {0, 20, 40, 20, 0}, {0, 10, 20, 10, 0}, {0, 0, 0, 0, 0}}));
    // In a corner the replicated border keeps 9/16 of the impulse where it was.
    const QImage corner = Grey({{160, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(Rows(imaging::Blur(corner)), (std::vector<std::vector<int>>{{90, 30, 0}, {30, 10, 0}, {0, 0, 0}}));
}

TEST(Kernels, BlurKeepsTheChannelsOfColourApart)
{
    QImage rgb(3, 3, QImage::Format_RGB888);
    rgb.fill(Qt::black);
    rgb.scanLine(1)[1 * 3 + 2] = 160;  // blue of the centre pixel
    const QImage out = imaging::Blur(rgb);
    EXPECT_EQ(out.pixel(1, 1), qRgb(0, 0, 40));
    EXPECT_EQ(out.pixel(0, 1), qRgb(0, 0, 20));
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 10));
}

TEST(Kernels, OutlineMarksAnImpulseDarkOnWhite)
{
    const QImage impulse = Grey({{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 20, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    EXPECT_EQ(Rows(imaging::Outline(impulse)),
              (std::vector<std::vector<int>>{{255, 255, 255, 255, 255}, {255, 235, 235, 235, 255}, {255, 235, 95, 235, 255},
                                             {255, 235, 235, 235, 255}, {255, 255, 255, 255, 255}}));
    EXPECT_EQ(Rows(imaging::Outline(Filled(4, 3, QImage::Format_Grayscale8, 77))),
              (std::vector<std::vector<int>>(3, std::vector<int>(4, 255))));
}

TEST(Kernels, EmbossOfAFlatImageIsMiddleGrey)
{
    EXPECT_EQ(Rows(imaging::Emboss(Filled(4, 3, QImage::Format_Grayscale8, 200))),
              (std::vector<std::vector<int>>(3, std::vector<int>(4, 128))));
    // A bright pixel rises on its lower-right side and sinks on its upper-left one.
    const QImage dot = Grey({{0, 0, 0}, {0, 100, 0}, {0, 0, 0}});
    EXPECT_EQ(Rows(imaging::Emboss(dot)), (std::vector<std::vector<int>>{{228, 128, 128}, {128, 128, 128}, {128, 128, 28}}));
}

TEST(Kernels, MosaicTakesTheRoundedMeanOfEachCell)
{
    const QImage src = Grey({{0, 1, 2, 3, 9}, {4, 5, 6, 7, 9}, {10, 20, 30, 40, 50}});
    // Cells of 2: (0+1+4+5)/4 = 2.5 → 3, (2+3+6+7)/4 = 4.5 → 5, the cut cells at the edges
    // average what they hold.
    EXPECT_EQ(Rows(imaging::Mosaic(src, 2)),
              (std::vector<std::vector<int>>{{3, 3, 5, 5, 9}, {3, 3, 5, 5, 9}, {15, 15, 35, 35, 50}}));
    EXPECT_EQ(Rows(imaging::Mosaic(src, 1)), Rows(src));
    EXPECT_TRUE(imaging::Mosaic(src, 0).isNull());

    QImage rgb(2, 1, QImage::Format_RGB888);
    rgb.setPixel(0, 0, qRgb(10, 0, 255));
    rgb.setPixel(1, 0, qRgb(20, 255, 0));
    const QImage m = imaging::Mosaic(rgb, 8);
    EXPECT_EQ(m.pixel(0, 0), qRgb(15, 128, 128));
    EXPECT_EQ(m.pixel(1, 0), qRgb(15, 128, 128));
}

TEST(Kernels, MosaicOfOneBitTakesTheMajority)
{
    QImage mono = OneBit(3, 2, 0);
    mono.setPixel(0, 0, 1);
    mono.setPixel(1, 1, 1);  // two of four in the first cell: a tie gives 1
    const QImage m = imaging::Mosaic(mono, 2);
    EXPECT_EQ(m.pixelIndex(0, 0), 1);
    EXPECT_EQ(m.pixelIndex(1, 0), 1);
    EXPECT_EQ(m.pixelIndex(0, 1), 1);
    EXPECT_EQ(m.pixelIndex(2, 0), 0);
    EXPECT_EQ(m.colorTable(), mono.colorTable());
}

TEST(Kernels, MirrorReversesEachRow)
{
    EXPECT_EQ(Rows(imaging::MirroredLeftRight(Grey({{1, 2, 3}, {4, 5, 6}}))), (std::vector<std::vector<int>>{{3, 2, 1}, {6, 5, 4}}));
    QImage rgb(3, 1, QImage::Format_RGB888);
    rgb.setPixel(0, 0, qRgb(1, 2, 3));
    rgb.setPixel(1, 0, qRgb(4, 5, 6));
    rgb.setPixel(2, 0, qRgb(7, 8, 9));
    const QImage m = imaging::MirroredLeftRight(rgb);
    EXPECT_EQ(m.pixel(0, 0), qRgb(7, 8, 9));
    EXPECT_EQ(m.pixel(2, 0), qRgb(1, 2, 3));
    // One bit at widths that do not fill the last byte.
    for (int w : {1, 7, 8, 10, 13, 33}) {
        const QImage mono = RandomOneBit(w, 3, unsigned(w));
        const QImage out = imaging::MirroredLeftRight(mono);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(out.pixelIndex(x, y), mono.pixelIndex(w - 1 - x, y)) << w;
    }
    // Bytes at widths around the vector steps (16 and 32 pixels, 5 colour pixels).
    for (auto format : {QImage::Format_Grayscale8, QImage::Format_RGB888})
        for (int w = 1; w <= 70; ++w) {
            const QImage src = Random(w, 2, format, unsigned(w));
            ASSERT_EQ(Bytes(imaging::MirroredLeftRight(src)), Bytes(src.mirrored(true, false))) << format << " " << w;
        }
}

// Upside down as well: half a turn, as Qt's mirror both ways, on every kind the kernel
// takes, one bit at widths that do not fill the last byte and odd and even heights.
TEST(Kernels, MirrorUpsideDownIsHalfATurn)
{
    for (int h : {1, 2, 5})
        for (int w : {1, 7, 8, 13, 33, 70}) {
            for (auto format : {QImage::Format_Grayscale8, QImage::Format_RGB888, QImage::Format_RGB32}) {
                const QImage src = Random(w, h, format, unsigned(w * 7 + h));
                ASSERT_EQ(Bytes(imaging::MirroredLeftRight(src, true)), Bytes(src.mirrored(true, true)))
                    << format << " " << w << "x" << h;
            }
            const QImage mono = RandomOneBit(w, h, unsigned(w + h));
            const QImage out = imaging::MirroredLeftRight(mono, true);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(out.pixelIndex(x, y), mono.pixelIndex(w - 1 - x, h - 1 - y)) << w << "x" << h;
        }
}

TEST(Kernels, InvertedNegatesChannelsAndKeepsAlpha)
{
    EXPECT_EQ(Rows(imaging::Inverted(Grey({{0, 100, 255}}))), (std::vector<std::vector<int>>{{255, 155, 0}}));
    QImage argb(1, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(10, 20, 30, 40));
    EXPECT_EQ(imaging::Inverted(argb).pixel(0, 0), qRgba(245, 235, 225, 40));
    QImage mono = OneBit(9, 1, 0);
    mono.setPixel(8, 0, 1);
    const QImage inv = imaging::Inverted(mono);
    for (int x = 0; x < 9; ++x) EXPECT_EQ(inv.pixelIndex(x, 0), x == 8 ? 0 : 1);
}

TEST(Kernels, ResizeKeepsFlatAreasAndCopiesAtTheSameSize)
{
    const QImage src = Random(37, 23, QImage::Format_RGB888);
    EXPECT_EQ(Bytes(imaging::Resized(src, 37, 23)), Bytes(src));
    QImage flat(50, 40, QImage::Format_RGB888);
    flat.fill(qRgb(12, 130, 250));
    for (QSize size : {QSize(7, 3), QSize(50, 400), QSize(1, 1), QSize(123, 17)}) {
        const QImage out = imaging::Resized(flat, size.width(), size.height());
        ASSERT_EQ(out.size(), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) ASSERT_EQ(out.pixel(x, y), qRgb(12, 130, 250));
    }
    // Halving a 0/100 column pattern gives the mean everywhere.
    QImage stripes(8, 2, QImage::Format_Grayscale8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) stripes.scanLine(y)[x] = x % 2 ? 100 : 0;
    const QImage half = imaging::Resized(stripes, 4, 1);
    for (int x = 1; x < 3; ++x) EXPECT_EQ(half.constScanLine(0)[x], 50);
}

// The grey and 24-bit resizes (vector loops for the many taps of a reduction) against the
// 32-bit one (plain loops) on the same values: the same numbers.
TEST(Kernels, ResizeOfEveryLayoutGivesTheSameNumbers)
{
    const QImage grey = Random(1201, 803, QImage::Format_Grayscale8, 9);
    const QImage rgb = Random(1201, 803, QImage::Format_RGB888, 10);
    for (QSize size : {QSize(97, 61), QSize(300, 803), QSize(1201, 200), QSize(1500, 900), QSize(13, 7)}) {
        const int w = size.width(), h = size.height();
        const QImage g = imaging::Resized(grey, w, h), g32 = imaging::Resized(grey.convertToFormat(QImage::Format_RGB32), w, h);
        const QImage c = imaging::Resized(rgb, w, h), c32 = imaging::Resized(rgb.convertToFormat(QImage::Format_RGB32), w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(qRgb(g.constScanLine(y)[x], g.constScanLine(y)[x], g.constScanLine(y)[x]), g32.pixel(x, y))
                    << w << "x" << h << " at " << x << "," << y;
                ASSERT_EQ(c.pixel(x, y), c32.pixel(x, y)) << w << "x" << h << " at " << x << "," << y;
            }
    }
}

// One-bit pages unpacked by the resize against Qt's conversion to grey resized: the same
// bytes, for both bit orders, palettes of either sense (a colour one too), widths that
// end inside a byte, the same size (the unpacked page itself), reductions and
// enlargements, on pages large enough for the pool.
TEST(Kernels, OneBitResizedToGreyEqualsQtsConversion)
{
    const QList<QRgb> palettes[] = {{qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                    {qRgb(255, 255, 255), qRgb(0, 0, 0)},
                                    {qRgb(200, 30, 90), qRgb(10, 250, 60)}};
    for (auto format : {QImage::Format_Mono, QImage::Format_MonoLSB})
        for (const auto& palette : palettes) {
            QImage src = Random(1237, 901, format, 11);
            src.setColorTable(palette);
            const QImage grey = src.convertToFormat(QImage::Format_Grayscale8);
            for (QSize size : {src.size(), QSize(300, 217), QSize(1237, 450), QSize(1500, 1000), QSize(5, 3)}) {
                const QImage out = imaging::ResizedGrey(src, size.width(), size.height());
                ASSERT_EQ(out.format(), QImage::Format_Grayscale8);
                EXPECT_EQ(Bytes(out), Bytes(imaging::Resized(grey, size.width(), size.height())))
                    << format << " " << size.width() << "x" << size.height() << " " << palette[0];
            }
        }
    EXPECT_TRUE(imaging::ResizedGrey(Random(8, 8, QImage::Format_Grayscale8), 4, 4).isNull());
}

// Pages of the size that goes to the thread pool, in every byte layout, against the plain
// versions: a fault in how the rows are split or in the vector loops shows here.
TEST(Kernels, LargePagesMatchThePlainVersions)
{
    for (auto format : {QImage::Format_Grayscale8, QImage::Format_RGB888, QImage::Format_RGB32}) {
        const QImage src = Random(613, 411, format, 7);
        EXPECT_EQ(Bytes(imaging::Blur(src)), Bytes(reference::Blur(src))) << format;
        EXPECT_EQ(Bytes(imaging::Outline(src)), Bytes(reference::Outline(src))) << format;
        EXPECT_EQ(Bytes(imaging::Emboss(src)), Bytes(reference::Emboss(src))) << format;
        EXPECT_EQ(Bytes(imaging::Mosaic(src, 8)), Bytes(reference::Mosaic(src, 8))) << format;
        EXPECT_EQ(Bytes(imaging::Mosaic(src, 5)), Bytes(reference::Mosaic(src, 5))) << format;
        QImage inPlace = src.copy();
        ASSERT_TRUE(imaging::MosaicInPlace(inPlace, 8));
        EXPECT_EQ(Bytes(inPlace), Bytes(reference::Mosaic(src, 8))) << format;
        EXPECT_EQ(Bytes(imaging::MirroredLeftRight(src)), Bytes(src.mirrored(true, false))) << format;
        QImage inverted = src.copy();
        inverted.invertPixels();
        EXPECT_EQ(Bytes(imaging::Inverted(src)), Bytes(inverted)) << format;
    }
}

// Results of the size of a colour page are written by streaming stores: they equal the
// plain path's (a strip of the page is small enough for it), filler bytes included.
TEST(Kernels, PageSizedResultsEqualTheSmallPath)
{
    const QImage page = Random(2401, 2400, QImage::Format_RGB888, 5);  // 17 MB, rows end in a filler byte
    const QImage strip = page.copy(0, 1000, page.width(), 40);
    for (auto* kernel : {&imaging::Blur, &imaging::Outline}) {
        const QImage big = kernel(page), small = kernel(strip);
        const qsizetype n = qsizetype(page.width()) * 3;
        for (int y = 1; y < strip.height() - 1; ++y) {
            ASSERT_EQ(std::memcmp(big.constScanLine(1000 + y), small.constScanLine(y), size_t(n)), 0) << y;
            ASSERT_EQ(big.constScanLine(1000 + y)[n], page.constScanLine(1000 + y)[n]) << y;
        }
    }
}

TEST(Kernels, ResultsKeepTheFillerBytesOfTheSource)
{
    QImage src = Random(601, 300, QImage::Format_RGB888, 3);  // 1803 bytes + 1 filler a row
    for (int y = 0; y < src.height(); ++y) src.scanLine(y)[1803] = uchar(y);
    for (const QImage& out : {imaging::Blur(src), imaging::Mosaic(src, 8), imaging::MirroredLeftRight(src), imaging::Inverted(src)})
        for (int y = 0; y < src.height(); y += 37) ASSERT_EQ(out.constScanLine(y)[1803], uchar(y));
}

TEST(Kernels, ReleasedResultBuffersAreReused)
{
    const QImage src = Random(2000, 1000, QImage::Format_Grayscale8);
    // Buffers of other sizes released before: the pool is full, and the latest still stays.
    for (int i = 0; i < 12; ++i) imaging::NewImage(1500 + i, 1000, QImage::Format_Grayscale8);
    const uchar* first = nullptr;
    {
        const QImage a = imaging::Blur(src);
        first = a.constBits();
    }
    // Memory taken meanwhile would take the place of a buffer given back to the system.
    std::vector<uchar> elsewhere(size_t(src.sizeInBytes()), 1);
    const QImage b = imaging::Blur(src);
    EXPECT_EQ(b.constBits(), first);
}

}  // namespace
