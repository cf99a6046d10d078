// Number and text conversions of the program: the shortest decimal form of a number,
// the two-decimal form of the centimetre edits, text to integer and decimal with the
// messages the user sees, and the one checked way of truncating a floating value.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace app {

// Raised by a failed conversion. It ends the running handler and is shown once, in the
// application's error box, by the entry of the user action that started it.
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Shortest form, at most 15 significant digits, no trailing zeros: 28.7 → "28.7", 21.0 → "21".
QString FloatToStr(long double value);
// Fixed point with two decimals ("%.2f").
QString FormatFixed2(long double value);
QString IntToStr(long long value);

// Decimal text to a 32-bit integer; blanks around it are not allowed. A leading "+" or "-"
// and leading zeros are ("0300" is 300). Anything else raises "'%s' は整数ではありません".
int32_t StrToInt(const QString& text);
// Decimal text to a double ("." as the point, an optional exponent). Empty text, letters,
// "inf" and "nan" raise "'%s' は浮動小数点数ではありません".
double StrToFloat(const QString& text);

// Truncation toward zero of a floating value into a 32-bit integer. A value that is not
// finite or does not fit raises a ConvertError that says so, instead of undefined behaviour.
int32_t TruncToInt(long double value);

}  // namespace app
