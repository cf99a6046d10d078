/*
 * Checks how print inputs become a target rectangle and, for free zoom, a new image size. The
 * tests start from one set of A4 inputs and change only the fields under test. BasePrintRect gives
 * the rectangle, NeedsReshape tells whether the image has to be resized, and ReshapeFor returns
 * the new image size for that rectangle. Inputs that cannot be converted must end in an
 * app::ConvertError.
 */
#include "logic/print_plan.h"

#include "logic/convert.h"

#include <gtest/gtest.h>

using copy::PrintInputs;

namespace {
PrintInputs a4Defaults()
{
    PrintInputs in;
    in.printWidth = 2092;
    in.printHeight = 2857;
    in.readWidthInch = 8.27f;
    in.readHeightInch = 11.69f;
    in.verticalCm = "21.00";
    in.horizontalCm = "18.50";
    return in;
}
}  // namespace

TEST(PrintPlan, RectanglesOfThePublishedCases)
{
    struct Case {
        const char* what;
        PrintInputs in;
        int32_t width, height;
    };
    PrintInputs noMargin = a4Defaults();
    // Expected to add 100 to the height (2857 becomes 2957) and nothing to the width.
    noMargin.marginAware = false;
    PrintInputs noMarginOtherZoom = noMargin;
    // With this zoom the height is expected to stay 2857 even without the margin.
    noMarginOtherZoom.zoomMode = 6;
    PrintInputs manual = a4Defaults();
    manual.marginAware = false;
    manual.printWidth = 2150;
    manual.printHeight = 2782;
    PrintInputs centimetres = a4Defaults();
    centimetres.zoomMode = 8;
    // The texts then set the size at 100 units per centimetre: 18.50 gives width 1850, 21.00 gives
    // height 2100.
    centimetres.centimetresOn = true;
    const Case cases[] = {
        {"defaults", a4Defaults(), 2092, 2857},
        {"no printer margin at 100 %", noMargin, 2092, 2957},
        {"no printer margin at another zoom", noMarginOtherZoom, 2092, 2857},
        {"manual 8.5 x 11 in without margin", manual, 2150, 2882},
        {"free size in centimetres", centimetres, 1850, 2100},
    };
    for (const auto& c : cases) {
        const PrintRect r = copy::BasePrintRect(c.in);
        EXPECT_EQ(r.Left, 0) << c.what;
        EXPECT_EQ(r.Top, 0) << c.what;
        EXPECT_EQ(r.Width, c.width) << c.what;
        EXPECT_EQ(r.Height, c.height) << c.what;
    }
}

TEST(PrintPlan, FreeZoomWithoutAFixedRatioReshapesTheImage)
{
    PrintInputs in = a4Defaults();
    in.zoomMode = 8;
    in.zoomVPct = 120;
    in.zoomHPct = 80;
    ASSERT_TRUE(copy::NeedsReshape(in));
    PrintRect r = copy::BasePrintRect(in);
    const copy::Reshape s = copy::ReshapeFor(in, 2480, 3508, r);
    // Fractions are cut, not rounded: 2480 × 0.80 = 1984, but 3508 × 1.20 = 4209.6 gives 4209.
    EXPECT_EQ(s.width, 1984);
    EXPECT_EQ(s.height, 4209);
    EXPECT_EQ(r.Width, 1680);
    EXPECT_EQ(r.Height, 3563);

    // In centimetres the rectangle stays that of the edits and the image follows them.
    in.percentTicked = false;
    in.centimetresOn = true;
    r = copy::BasePrintRect(in);
    const copy::Reshape c = copy::ReshapeFor(in, 2480, 3508, r);
    EXPECT_EQ(r.Width, 1850);
    EXPECT_EQ(r.Height, 2100);
    // 2480 × 18.5 / (8.27 in × 2.53) = 2192.79 and 3508 × 21 / (11.69 in × 2.53) = 2490.83.
    EXPECT_EQ(c.width, 2192);
    EXPECT_EQ(c.height, 2490);

    in.zoomAspectFixed = true;
    EXPECT_FALSE(copy::NeedsReshape(in));
}

TEST(PrintPlan, TextsThatAreNoNumberAndZeroReadSizesStopWithAMessage)
{
    PrintInputs in = a4Defaults();
    in.centimetresOn = true;
    in.horizontalCm = "abc";
    EXPECT_THROW(copy::BasePrintRect(in), app::ConvertError);
    // Has the form of a number, but is far too large for a rectangle's width.
    in.horizontalCm = "1e300";
    EXPECT_THROW(copy::BasePrintRect(in), app::ConvertError);
    in = a4Defaults();
    in.zoomMode = 8;
    in.percentTicked = false;
    // The read width is a divisor in the centimetre formula above, so zero has no result.
    in.readWidthInch = 0;
    PrintRect r{};
    EXPECT_THROW(copy::ReshapeFor(in, 100, 100, r), app::ConvertError);
}
