/*
 * Turns numbers into text and text into numbers, with one checked step from floating point to
 * integer. The parsers walk the text by a strict grammar of their own and either return a value or
 * throw a ConvertError that quotes the input, so a caller never gets a partly read number.
 * TruncToInt throws the same type and uses FloatToStr for its message.
 */
#include "logic/convert.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace app {

QString FloatToStr(long double value)
{
    // "%.15Lg" is already the shortest form with at most 15 significant digits; only
    // the exponent form needs the platform's look (1E20 rather than 1e+20).
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15Lg", value);
    QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    // The exponent loses its leading zeros but keeps one digit: 1e+20 becomes 1E+20 and 1e-07
    // becomes 1E-7. "inf" and "nan" hold no "e" and pass unchanged.
    if (e >= 0) {
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        const bool neg = exp.startsWith(QLatin1Char('-'));
        if (exp.startsWith(QLatin1Char('+')) || neg) exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0'))) exp.remove(0, 1);
        s = mant + QLatin1String(neg ? "E-" : "E+") + exp;
    }
    return s;
}

QString FormatFixed2(long double value)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.2Lf", value);
    return QString::fromLatin1(buf);
}

QString IntToStr(long long value) { return QString::number(value); }

// QChar::isDigit would also take the digits of other scripts, which subtracting '0' does not turn
// into their values.
static bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

int32_t StrToInt(const QString& text)
{
    const auto fail = [&] {
        return ConvertError(QStringLiteral("'%1' は整数ではありません").arg(text));
    };
    qsizetype i = 0;
    bool neg = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        neg = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= text.size()) throw fail();
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (!isAsciiDigit(text[i])) throw fail();
        v = v * 10 + (text[i].unicode() - '0');
        // Tested after each digit, so v cannot overflow however long the text is. 2147483648
        // itself passes here because it is valid after a minus; without one, the range test below
        // refuses it.
        if (v > 2147483648LL) throw fail();
    }
    if (neg) v = -v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        throw fail();
    return static_cast<int32_t>(v);
}

double StrToFloat(const QString& text)
{
    const auto fail = [&] {
        return ConvertError(QStringLiteral("'%1' は浮動小数点数ではありません").arg(text));
    };
    // Accept digits, one point, an optional sign and an optional exponent, nothing else:
    // strtod alone would also take blanks, hexadecimal, "inf" and "nan".
    const QByteArray b = text.toLatin1();
    // toLatin1 may drop a character outside Latin-1 or put "?" for it: the size test catches the
    // first, the grammar below the second.
    if (b.isEmpty() || text.size() != b.size()) throw fail();
    qsizetype i = 0;
    if (b[i] == '+' || b[i] == '-') ++i;
    qsizetype digits = 0;
    while (i < b.size() && b[i] >= '0' && b[i] <= '9') { ++i; ++digits; }
    if (i < b.size() && b[i] == '.') {
        ++i;
        while (i < b.size() && b[i] >= '0' && b[i] <= '9') { ++i; ++digits; }
    }
    // Digits on both sides of the point count together, so ".5" and "5." pass but "." does not.
    if (digits == 0) throw fail();
    if (i < b.size() && (b[i] == 'e' || b[i] == 'E')) {
        ++i;
        if (i < b.size() && (b[i] == '+' || b[i] == '-')) ++i;
        qsizetype expDigits = 0;
        while (i < b.size() && b[i] >= '0' && b[i] <= '9') { ++i; ++expDigits; }
        if (expDigits == 0) throw fail();
    }
    if (i != b.size()) throw fail();
    errno = 0;
    const double v = std::strtod(b.constData(), nullptr);
    // "1e999" fits the grammar, yet strtod returns infinity for it.
    if (!std::isfinite(v)) throw fail();
    return v;
}

int32_t TruncToInt(long double value)
{
    // The bounds lie one beyond the integer range because the fraction is cut off: 2147483647.9
    // and -2147483648.9 still fit. The test must come before the cast, which is undefined for a
    // value that does not fit.
    if (!std::isfinite(value) || value >= 2147483648.0L || value <= -2147483649.0L)
        throw ConvertError(
            QStringLiteral("'%1' は整数の範囲を超えています").arg(FloatToStr(value)));
    return static_cast<int32_t>(value);
}

}  // namespace app
