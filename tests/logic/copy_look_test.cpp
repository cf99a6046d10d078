// The copier's tone modes and background removal on the copy's pixel pass: the defaults are
// the density adjustment itself, the others keep the slider's meaning.
#include "logic/density_kernel.h"
#include "support/images.h"

#include <gtest/gtest.h>

using testing_support::Bytes;
using testing_support::Filled;
using testing_support::Random;

namespace {

double DarkShare(const QImage& mono)
{
    int dark = 0;
    for (int y = 0; y < mono.height(); ++y)
        for (int x = 0; x < mono.width(); ++x) dark += (mono.constScanLine(y)[x >> 3] & (0x80 >> (x & 7))) == 0;
    return double(dark) / (double(mono.width()) * mono.height());
}

TEST(CopyLook, TheDefaultsAreTheDensityAdjustmentByteForByte)
{
    const QImage grey = Random(300, 40, QImage::Format_Grayscale8, 3);
    const QImage colour = Random(123, 17, QImage::Format_RGB888, 4);
    for (int position = -3; position <= 6; ++position) {
        for (const bool bw : {false, true}) {
            EXPECT_EQ(Bytes(copy::AdjustCopy(grey, kKindGrey8, position, bw, {})),
                      Bytes(copy::AdjustDensity(grey, kKindGrey8, position, bw)));
        }
        EXPECT_EQ(Bytes(copy::AdjustCopy(colour, kKindColour24, position, false, {})),
                  Bytes(copy::AdjustDensity(colour, kKindColour24, position, false)));
        // Background removal belongs to grey and colour copies, the tone to black and white.
        EXPECT_EQ(Bytes(copy::AdjustCopy(grey, kKindGrey8, position, true, {imaging::ToneMode::Text, 3})),
                  Bytes(copy::AdjustDensity(grey, kKindGrey8, position, true)));
        EXPECT_EQ(Bytes(copy::AdjustCopy(colour, kKindColour24, position, false, {imaging::ToneMode::Photo, 0})),
                  Bytes(copy::AdjustDensity(colour, kKindColour24, position, false)));
    }
    EXPECT_FALSE(copy::LookChangesPixels({}, true));
    EXPECT_FALSE(copy::LookChangesPixels({}, false));
    EXPECT_TRUE(copy::LookChangesPixels({imaging::ToneMode::Mixed, 0}, true));
    EXPECT_TRUE(copy::LookChangesPixels({imaging::ToneMode::Text, 1}, false));
}

TEST(CopyLook, PhotoDiffusesTheGreyTheSliderMade)
{
    // At +2 the factor is 0.7: 200 becomes 140, printed as 115 / 255 of dark pixels.
    const QImage grey = Filled(256, 256, QImage::Format_Grayscale8, 200);
    for (const auto& [position, level] : {std::pair{0, 200}, std::pair{2, 140}, std::pair{-2, 255}}) {
        const QImage mono = copy::AdjustCopy(grey, kKindGrey8, position, true, {imaging::ToneMode::Photo, 0});
        ASSERT_EQ(mono.format(), QImage::Format_Mono);
        EXPECT_NEAR(DarkShare(mono), (255 - level) / 255.0, 0.02) << position;
    }
    // A scan that is two-level already takes the threshold whatever the mode.
    const QImage oneBit = testing_support::OneBit(64, 8, 0);
    EXPECT_EQ(Bytes(copy::AdjustCopy(oneBit, kKindOneBit, 0, true, {imaging::ToneMode::Photo, 0})),
              Bytes(copy::AdjustDensity(oneBit, kKindOneBit, 0, true)));
}

TEST(CopyLook, BackgroundComesBeforeTheSliderAndAnAbortGivesNothing)
{
    QImage page = Filled(200, 100, QImage::Format_RGB888, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            uchar* p = page.scanLine(y) + 3 * x;
            const bool text = y > 40 && y < 50;
            p[0] = text ? 20 : 245;
            p[1] = text ? 20 : 235;
            p[2] = text ? 20 : 200;
        }
    const QImage plain = copy::AdjustCopy(page, kKindColour24, 0, false, {imaging::ToneMode::Text, 2});
    EXPECT_EQ(plain.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(plain.pixel(5, 45), qRgb(20, 20, 20));
    // At +2 the white paper takes the factor 0.7 after it has been made white.
    const QImage darker = copy::AdjustCopy(page, kKindColour24, 2, false, {imaging::ToneMode::Text, 2});
    EXPECT_EQ(darker.pixel(5, 5), qRgb(178, 178, 178));
    EXPECT_EQ(darker.pixel(5, 45), qRgb(13, 13, 13));  // 20 × 0.7 truncated, as the slider makes it
    const auto stop = [](int) { return false; };
    EXPECT_TRUE(copy::AdjustCopy(page, kKindColour24, 0, false, {imaging::ToneMode::Text, 2}, stop).isNull());
    const QImage grey = Filled(64, 64, QImage::Format_Grayscale8, 90);
    EXPECT_TRUE(copy::AdjustCopy(grey, kKindGrey8, 0, true, {imaging::ToneMode::Photo, 0}, stop).isNull());
}

}  // namespace
