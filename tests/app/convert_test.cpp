#include "app/convert.h"

#include <gtest/gtest.h>

using namespace app;

TEST(FloatToStr, ShortestFormWithFifteenDigits)
{
    EXPECT_EQ(FloatToStr(28.7), "28.7");
    EXPECT_EQ(FloatToStr(21.0), "21");
    EXPECT_EQ(FloatToStr(100), "100");
    // The float widens to 3.940000057220459, which fifteen significant digits round to this text.
    EXPECT_EQ(FloatToStr(static_cast<double>(3.94f)), "3.94000005722046");
}
