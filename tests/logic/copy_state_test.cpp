#include "logic/copy_state.h"

#include "logic/convert.h"

#include <gtest/gtest.h>
#include <limits>

using namespace app;

struct DerivationCase {
    const char* what;
    float w, h;
    double zoom;
    int mode;
    int32_t width, height;
};

TEST(DerivePrintSize, PublishedFigures)
{
    const DerivationCase cases[] = {
        {"A4 100%", 8.27f, 11.69f, 100, 3, 2092, 2857},
        {"A4 210%", 8.27f, 11.69f, 210, 3, 4393, 6110},
        {"A4 48%", 8.27f, 11.69f, 48, 3, 1004, 1319},
        {"B5 100%", 7.17f, 10.12f, 100, 2, 1814, 2460},
        {"postcard 100%", 3.94f, 5.83f, 100, 1, 996, 1374},
        {"free 21.0 x 28.7 cm", static_cast<float>(21.0 * kInchPerCm),
         static_cast<float>(28.7 * kInchPerCm), 100, 4, 2091, 2858},
        // The manual copy of 8.5 x 11 in needs the extended precision to give 2782.
        {"manual 8.5 x 11 in", 8.5f, 11.0f, 100, 4, 2150, 2782},
        {"unknown read mode takes the 100 off", 8.27f, 11.69f, 100, 0, 2092, 2857},
    };
    for (const auto& c : cases) {
        const PrintSize p = DerivePrintSize(c.w, c.h, c.zoom, c.mode);
        EXPECT_EQ(p.width, c.width) << c.what;
        EXPECT_EQ(p.height, c.height) << c.what;
    }
}

TEST(DerivePrintSize, AZoomTooLargeForAnIntegerIsAnError)
{
    EXPECT_THROW(DerivePrintSize(8.27f, 11.69f, 1e300, 3), ConvertError);
}

TEST(ProportionalCm, FollowsTheReadAreaToTwoDecimals)
{
    // A4 led by a vertical 21.00 cm gives 14.86; 12 cm gives 8.49.
    EXPECT_EQ(FormatFixed2(ProportionalCm(21.0, 11.69f, 8.27f)), "14.86");
    EXPECT_EQ(FormatFixed2(ProportionalCm(12.0, 11.69f, 8.27f)), "8.49");
}

TEST(CompactPrintSize, TheMarginComesOffEveryReadSize)
{
    const struct {
        float widthInch, heightInch;
        double zoom;
        int32_t mode;
        int32_t width, height;
    } cases[] = {
        {8.27f, 11.69f, 100, kReadA4, 2092, 2857},
        {3.94f, 5.83f, 210, kReadPostcard, 2093, 2997},
        {7.17f, 10.12f, 87, kReadB5, 1578, 2127},
        {static_cast<float>(21.0 * kInchPerCm), static_cast<float>(28.7 * kInchPerCm), 100, kReadFree, 2091, 2758},
    };
    for (const auto& c : cases) {
        const PrintSize s = CompactPrintSize(c.widthInch, c.heightInch, c.zoom);
        EXPECT_EQ(s.width, c.width) << c.mode;
        EXPECT_EQ(s.height, c.height) << c.mode;
        // The main window's derivation agrees but for the free size, which keeps the margin.
        const PrintSize m = DerivePrintSize(c.widthInch, c.heightInch, c.zoom, c.mode);
        EXPECT_EQ(m.width, s.width) << c.mode;
        EXPECT_EQ(m.height, c.mode == kReadFree ? s.height + 100 : s.height) << c.mode;
    }
}

TEST(FollowingCm, TheEditsTextOrNoProportionsAtAll)
{
    EXPECT_EQ(FollowingCm(21.0, 11.69f, 8.27f), "14.86");
    EXPECT_EQ(FollowingCm(5.0, 11.69f, 0.0f), "0.00");  // nothing divides by the other side
    const struct {
        float leadingInch;
        const char* message;
    } refused[] = {
        {0.0f, "読込サイズが 0 のため、比率を計算できません"},
        {-1.0f, "読込サイズが 0 のため、比率を計算できません"},
        {std::numeric_limits<float>::quiet_NaN(), "読込サイズが 0 のため、比率を計算できません"},
        {1e-45f, "読込サイズが小さすぎるため、比率を計算できません"},
    };
    for (const auto& r : refused) {
        try {
            FollowingCm(1e300, r.leadingInch, 8.27f);
            ADD_FAILURE() << r.leadingInch;
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(r.message)) << r.leadingInch;
        }
    }
}

TEST(Tables, ReadSizesAndZooms)
{
    ASSERT_NE(FindReadSize(3), nullptr);
    EXPECT_FLOAT_EQ(FindReadSize(3)->widthInch, 8.27f);
    EXPECT_EQ(FindReadSize(4), nullptr);
    EXPECT_EQ(FindReadSize(0), nullptr);
    EXPECT_EQ(FindZoom(6)->percent, 48);
    EXPECT_EQ(FindZoom(7)->percent, 55);
    EXPECT_STREQ(FindZoom(5)->label, "87%  (A4ｻｲｽﾞ → B5ｻｲｽﾞ)");
    EXPECT_EQ(FindZoom(8), nullptr);
    EXPECT_EQ(FreeReadSizeLabel(28.7, 21.0), QStringLiteral("28.7cm X 21cm"));
}

// The free read size cut to whole hundredths: every hundredth from 0.01 to 39.99 cm comes
// out as the double whose shortest text is that hundredth, so that the settings file
// and the size dialog's edits hold "25.4", not 25.400000000000002.
TEST(CmCutToHundredths, EveryHundredthIsTheDoubleOfItsShortestText)
{
    for (int n = 1; n < 4000; ++n) {
        const float inches = static_cast<float>((n + 0.5L) / 254.0L);
        const double cm = CmCutToHundredths(inches);
        const QString want = QString::number(n / 100) + QLatin1Char('.') +
                             QStringLiteral("%1").arg(n % 100, 2, 10, QLatin1Char('0'));
        ASSERT_EQ(cm, want.toDouble()) << n;
        ASSERT_EQ(FloatToStr(cm), QString::number(want.toDouble(), 'g', 15)) << n;
    }
    // The manual copy of 8.5 × 11 in, as its own figures have it.
    EXPECT_EQ(FloatToStr(CmCutToHundredths(11.0f)), "27.94");
    EXPECT_EQ(FloatToStr(CmCutToHundredths(8.5f)), "21.59");
}

