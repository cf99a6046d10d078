/*
 * Pins the number and text conversions and the CP932 codec to exact results. Texts that must be
 * refused are fed in a loop that catches ConvertError and compares its whole message, so the
 * wording is checked along with the refusal. The tests share no state and can run in any order.
 */
#include "logic/convert.h"

#include "logic/cp932.h"

#include <gtest/gtest.h>
#include <limits>

using namespace app;

TEST(FloatToStr, ShortestFormWithFifteenDigits)
{
    EXPECT_EQ(FloatToStr(28.7), "28.7");
    EXPECT_EQ(FloatToStr(21.0), "21");
    EXPECT_EQ(FloatToStr(100), "100");
    EXPECT_EQ(FloatToStr(-0.5), "-0.5");
    // Widening 3.94f to double exposes the float's own error, and fifteen significant digits are
    // enough to show it: 3.94000005722046, not 3.94.
    EXPECT_EQ(FloatToStr(static_cast<double>(3.94f)), "3.94000005722046");
    EXPECT_EQ(FormatFixed2(14.8630), "14.86");
    EXPECT_EQ(FormatFixed2(8.4893), "8.49");
}

TEST(StrToInt, AcceptsDecimalIntegersOnly)
{
    EXPECT_EQ(StrToInt("300"), 300);
    EXPECT_EQ(StrToInt("0300"), 300);
    EXPECT_EQ(StrToInt("-7"), -7);
    EXPECT_EQ(StrToInt("+7"), 7);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    EXPECT_EQ(StrToInt("-2147483648"), std::numeric_limits<int32_t>::min());
    // The list includes surrounding blanks, a full-width digit and 2147483648, one above the
    // largest int32_t.
    for (const char* bad : {"", "abc", "1.5", " 1", "1 ", "2147483648", "99999999999999999999", "-", "１"}) {
        try {
            StrToInt(QString::fromUtf8(bad));
            // Reached only when nothing was thrown, so a wrongly accepted text fails by name
            // instead of passing silently.
            ADD_FAILURE() << "accepted " << bad;
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' は整数ではありません").arg(QString::fromUtf8(bad)));
        }
    }
}

TEST(StrToFloat, AcceptsDecimalsAndRejectsTheRest)
{
    EXPECT_DOUBLE_EQ(StrToFloat("28.7"), 28.7);
    EXPECT_DOUBLE_EQ(StrToFloat("21"), 21.0);
    EXPECT_DOUBLE_EQ(StrToFloat(".5"), 0.5);
    EXPECT_DOUBLE_EQ(StrToFloat("-1e3"), -1000.0);
    for (const char* bad : {"", "abc", "1,5", "inf", "nan", "0x10", " 1", "1e", "1e999", "."}) {
        try {
            StrToFloat(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("'%1' は浮動小数点数ではありません").arg(QString::fromUtf8(bad)));
        }
    }
}

TEST(TruncToInt, TruncatesTowardZeroAndRefusesWhatDoesNotFit)
{
    EXPECT_EQ(TruncToInt(2092.99L), 2092);
    EXPECT_EQ(TruncToInt(-1.9L), -1);
    EXPECT_THROW(TruncToInt(1e300L), ConvertError);
    EXPECT_THROW(TruncToInt(std::numeric_limits<long double>::infinity()), ConvertError);
    EXPECT_THROW(TruncToInt(std::numeric_limits<long double>::quiet_NaN()), ConvertError);
    // 2 to the power 31 is the first whole number past the int32_t range.
    EXPECT_THROW(TruncToInt(2147483648.0L), ConvertError);
}

TEST(Cp932, RoundTripsJapaneseAndReplacesWhatItCannotHold)
{
    const QString text = QStringLiteral("ミラボ　Ｖｅｒ3.83S ﾈｶﾞﾎﾟｼﾞ ①");
    const QByteArray bytes = ToCp932(text);
    EXPECT_EQ(bytes.left(6), QByteArray("\x83\x7e\x83\x89\x83\x7b", 6));  // ミラボ
    EXPECT_EQ(FromCp932(bytes), text);
    // The emoji is two UTF-16 units in the QString, yet it must become a single question mark.
    EXPECT_EQ(ToCp932(QStringLiteral("a😀b")), QByteArray("a?b"));
    // 0x81 opens a two-byte character whose second byte is missing here.
    EXPECT_EQ(FromCp932(QByteArray("a\x81", 2)), QStringLiteral("a\uFFFD"));
}
