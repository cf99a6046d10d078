// The copier's own kernels: error diffusion and the mixed mode on flat patches and small
// pages, background removal on tinted and white pages.
#include "imaging/copy_kernels.h"

#include "support/images.h"

#include <gtest/gtest.h>
#include <numeric>

using testing_support::Bytes;
using testing_support::Filled;

namespace {

constexpr std::array<uint8_t, 256> kIdentity = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[size_t(v)] = uint8_t(v);
    return t;
}();

bool Dark(const QImage& mono, int x, int y)
{
    return (mono.constScanLine(y)[x >> 3] & (0x80 >> (x & 7))) == 0;
}

// The share of dark pixels in rows y0..y1 and columns x0..x1 of a one-bit page.
double DarkShare(const QImage& mono, int x0, int x1, int y0, int y1)
{
    int dark = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) dark += Dark(mono, x, y);
    return double(dark) / (double(x1 - x0) * (y1 - y0));
}

TEST(Halftone, FlatPatchesPrintTheirGreyAsDotDensity)
{
    // Seventeen patches from black to white, each tall enough to cross the bands' seams.
    for (int i = 0; i <= 16; ++i) {
        const int grey = std::min(255, i * 16);
        const QImage mono = imaging::Halftone(Filled(250, 300, QImage::Format_Grayscale8, grey), kIdentity,
                                              imaging::ToneMode::Photo);
        ASSERT_EQ(mono.format(), QImage::Format_Mono);
        const double expected = (255 - grey) / 255.0;
        EXPECT_NEAR(DarkShare(mono, 0, 250, 0, 300), expected, 0.02) << "grey " << grey;
    }
}

TEST(Halftone, LightAndDarkAreasHaveTheirDotsFromTheTopAndAcrossEverySeam)
{
    // A band that started without error would leave its first rows without dots in a
    // light area (and without gaps in a dark one): a line across the page.
    for (const int grey : {8, 64, 240, 248}) {
        const QImage mono = imaging::Halftone(Filled(640, 700, QImage::Format_Grayscale8, grey), kIdentity,
                                              imaging::ToneMode::Photo);
        const double whole = DarkShare(mono, 0, 640, 0, 700);
        const double minority = std::min(whole, 1 - whole);
        for (int y = 0; y + 8 <= 700; y += 8) {
            const double rows = DarkShare(mono, 0, 640, y, y + 8);
            EXPECT_NEAR(rows, whole, 0.35 * minority + 0.002) << "grey " << grey << ", rows from " << y;
        }
        // The left and right edges: the first and last 8 columns carry their share too.
        EXPECT_NEAR(DarkShare(mono, 0, 8, 0, 700), whole, 0.35 * minority + 0.002) << "grey " << grey;
        EXPECT_NEAR(DarkShare(mono, 632, 640, 0, 700), whole, 0.35 * minority + 0.002) << "grey " << grey;
    }
}

TEST(Halftone, TheLevelsAreAppliedBeforeTheDots)
{
    // The density table comes first: a table that darkens 200 to 100 gives 100's share.
    std::array<uint8_t, 256> darker = kIdentity;
    darker[200] = 100;
    const QImage page = Filled(256, 256, QImage::Format_Grayscale8, 200);
    const QImage mono = imaging::Halftone(page, darker, imaging::ToneMode::Photo);
    EXPECT_NEAR(DarkShare(mono, 0, 256, 0, 256), 155 / 255.0, 0.02);
    EXPECT_EQ(Bytes(mono), Bytes(imaging::Halftone(Filled(256, 256, QImage::Format_Grayscale8, 100), kIdentity,
                                                   imaging::ToneMode::Photo)));
}

TEST(Halftone, TextModeIsTheFixedThreshold)
{
    QImage page(37, 5, QImage::Format_Grayscale8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) page.scanLine(y)[x] = uchar((x * 7 + y * 31) % 256);
    const QImage mono = imaging::Halftone(page, kIdentity, imaging::ToneMode::Text);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(Dark(mono, x, y), page.constScanLine(y)[x] <= 128) << x << "," << y;
    // The bits past the row's end are 0.
    EXPECT_EQ(mono.constScanLine(0)[4] & 0x07, 0);
}

TEST(Halftone, MixedKeepsTextAsTextAndDiffusesTones)
{
    // Left: white paper with a thin dark line and a grey stroke of text; right: a smooth
    // grey tone that 文字 would print white.
    QImage page = Filled(256, 256, QImage::Format_Grayscale8, 250);
    for (int y = 0; y < 256; ++y) {
        uchar* row = page.scanLine(y);
        row[40] = 30;                                        // a line one pixel wide
        if (y >= 100 && y < 103) std::fill(row, row + 120, uchar(110));  // a grey stroke
        for (int x = 128; x < 256; ++x) row[x] = uchar(150 + (x - 128) / 4);
    }
    const QImage mixed = imaging::Halftone(page, kIdentity, imaging::ToneMode::Mixed);
    const QImage text = imaging::Halftone(page, kIdentity, imaging::ToneMode::Text);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 128; ++x) ASSERT_EQ(Dark(mixed, x, y), Dark(text, x, y)) << x << "," << y;
    EXPECT_EQ(DarkShare(text, 128, 256, 0, 256), 0.0);
    EXPECT_NEAR(DarkShare(mixed, 128, 256, 0, 256), (255 - 166) / 255.0, 0.03);
}

TEST(Halftone, ToneBlocksAreSmoothMidTones)
{
    struct Case {
        int darkest, lightest, mean;
        bool tone;
    };
    for (const Case c : {Case{0, 255, 128, false},   // a stroke on paper
                         Case{120, 200, 160, true},  // shading
                         Case{240, 255, 250, false}, // paper
                         Case{0, 20, 10, false},     // solid ink
                         Case{60, 160, 110, false}}) // an edge of a grey stroke
        EXPECT_EQ(imaging::IsToneBlock(c.darkest, c.lightest, c.mean), c.tone) << c.darkest << "-" << c.lightest;
}

TEST(Halftone, SmallOddAndRefusedPages)
{
    for (const auto size : {QSize(1, 1), QSize(3, 2), QSize(17, 33), QSize(130, 1)})
        for (const auto mode : {imaging::ToneMode::Photo, imaging::ToneMode::Mixed}) {
            const QImage mono = imaging::Halftone(Filled(size.width(), size.height(), QImage::Format_Grayscale8, 0),
                                                  kIdentity, mode);
            ASSERT_EQ(mono.size(), size);
            EXPECT_EQ(DarkShare(mono, 0, size.width(), 0, size.height()), 1.0);
        }
    EXPECT_TRUE(imaging::Halftone(Filled(4, 4, QImage::Format_RGB888, 0), kIdentity, imaging::ToneMode::Photo).isNull());
    EXPECT_TRUE(imaging::Halftone(QImage(), kIdentity, imaging::ToneMode::Photo).isNull());
}

std::array<uint64_t, 256> Histogram(std::initializer_list<std::pair<int, uint64_t>> counts)
{
    std::array<uint64_t, 256> h{};
    for (const auto& [level, count] : counts) h[size_t(level)] = count;
    return h;
}

TEST(Background, ThePaperIsTheBrightestLargePeak)
{
    struct Case {
        std::array<uint64_t, 256> histogram;
        int level;
    };
    for (const Case& c : {Case{Histogram({{255, 1000}, {0, 100}}), 255},
                          Case{Histogram({{200, 1000}, {201, 900}, {20, 300}}), 200},
                          // a large dark photograph and a smaller paper peak above it
                          Case{Histogram({{60, 3000}, {230, 1000}}), 230},
                          // a few specks of white are no paper
                          Case{Histogram({{210, 1000}, {255, 50}}), 210},
                          Case{Histogram({}), 255}})
        EXPECT_EQ(imaging::PaperOf(c.histogram).level, c.level);
}

TEST(Background, TablesKeepTheDarkHalfAndRiseToWhite)
{
    for (int level = 0; level < 256; level += 5)
        for (int spread : {1, 4, 16})
            for (int strength = 0; strength < imaging::kBackgroundLevels; ++strength) {
                const auto t = imaging::BackgroundTable({level, spread}, strength);
                for (int v = 1; v < 256; ++v) ASSERT_GE(t[size_t(v)], t[size_t(v - 1)]) << level << "/" << strength;
                for (int v = 0; v < 64; ++v) ASSERT_EQ(t[size_t(v)], v);
                EXPECT_EQ(t[255], 255);
                if (strength > 0 && level >= 128) {
                    EXPECT_EQ(t[size_t(level)], 255);
                } else {
                    EXPECT_EQ(t, kIdentity);
                }
            }
}

// A page of paper `paper` with a little noise and black text in a block.
QImage TintedPage(QImage::Format format, std::array<int, 3> paper)
{
    const int channels = format == QImage::Format_RGB888 ? 3 : 1;
    QImage page(200, 150, format);
    uint32_t s = 7;
    for (int y = 0; y < page.height(); ++y) {
        uchar* row = page.scanLine(y);
        for (int x = 0; x < page.width(); ++x) {
            const bool text = y >= 60 && y < 70 && x >= 20 && x < 180 && (x / 4) % 2 == 0;
            for (int c = 0; c < channels; ++c) {
                s = s * 1664525u + 1013904223u;
                const int noise = int(s >> 30) - 2;  // −2 … 1
                row[x * channels + c] = uchar(text ? 25 : std::clamp(paper[size_t(c)] + noise, 0, 255));
            }
        }
    }
    return page;
}

TEST(Background, TintedPaperPrintsWhiteAndTextKeepsItsDarkness)
{
    struct Case {
        QImage::Format format;
        std::array<int, 3> paper;
    };
    for (const Case& c : {Case{QImage::Format_Grayscale8, {200, 0, 0}}, Case{QImage::Format_RGB888, {250, 238, 205}},
                          Case{QImage::Format_RGB888, {215, 215, 215}}})
        for (int strength = 1; strength < imaging::kBackgroundLevels; ++strength) {
            const QImage page = TintedPage(c.format, c.paper);
            const QImage out = imaging::RemoveBackground(page, strength);
            ASSERT_EQ(out.format(), page.format());
            const int channels = c.format == QImage::Format_RGB888 ? 3 : 1;
            for (int y = 0; y < page.height(); ++y)
                for (int i = 0; i < page.width() * channels; ++i) {
                    const uchar before = page.constScanLine(y)[i];
                    if (before == 25)
                        ASSERT_EQ(out.constScanLine(y)[i], 25);
                    else
                        ASSERT_EQ(out.constScanLine(y)[i], 255) << "strength " << strength << " at " << i << "," << y;
                }
        }
}

TEST(Background, AWhitePageAndStrengthZeroAreUnchanged)
{
    QImage page = Filled(300, 120, QImage::Format_RGB888, 0xFFFFFF);
    for (int y = 30; y < 40; ++y) std::fill(page.scanLine(y) + 30, page.scanLine(y) + 600, uchar(0));
    for (int strength = 0; strength < imaging::kBackgroundLevels; ++strength)
        EXPECT_EQ(Bytes(imaging::RemoveBackground(page, strength)), Bytes(page)) << strength;
    const QImage tinted = TintedPage(QImage::Format_Grayscale8, {200, 0, 0});
    EXPECT_EQ(Bytes(imaging::RemoveBackground(tinted, 0)), Bytes(tinted));
    // A page too dark to have paper is left alone.
    const QImage dark = TintedPage(QImage::Format_Grayscale8, {90, 0, 0});
    EXPECT_EQ(Bytes(imaging::RemoveBackground(dark, 3)), Bytes(dark));
}

}  // namespace
