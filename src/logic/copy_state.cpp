#include "logic/copy_state.h"

#include "logic/convert.h"

#include <cmath>

namespace app {

const std::array<ReadSize, 3> ReadSizeTable{{
    {kReadPostcard, 3.94f, 5.83f, "葉書"},
    {kReadB5, 7.17f, 10.12f, "Ｂ５"},
    {kReadA4, 8.27f, 11.69f, "Ａ４"},
}};

const std::array<ZoomChoice, 7> ZoomModeTable{{
    {kZoomPostcardToA4, 210, "210% (葉書ｻｲｽﾞ → A4ｻｲｽﾞ)"},
    {kZoomPostcardToB5, 180, "180% (葉書ｻｲｽﾞ → B5ｻｲｽﾞ)"},
    {kZoomB5ToA4, 115, "115% (B5ｻｲｽﾞ → A4ｻｲｽﾞ)"},
    {kZoomSameSize, 100, "100% (等倍)"},
    {kZoomA4ToB5, 87, "87%  (A4ｻｲｽﾞ → B5ｻｲｽﾞ)"},
    {kZoomA4ToPostcard, 48, "48%  (A4ｻｲｽﾞ → 葉書ｻｲｽﾞ)"},
    {kZoomB5ToPostcard, 55, "55%  (B5ｻｲｽﾞ → 葉書ｻｲｽﾞ)"},
}};

const ReadSize* FindReadSize(int32_t mode)
{
    for (const auto& r : ReadSizeTable)
        if (r.mode == mode) return &r;
    return nullptr;
}

const ZoomChoice* FindZoom(int32_t mode)
{
    for (const auto& z : ZoomModeTable)
        if (z.mode == mode) return &z;
    return nullptr;
}

QString FreeReadSizeLabel(double heightCm, double widthCm)
{
    return FloatToStr(heightCm) + QStringLiteral("cm X ") + FloatToStr(widthCm) +
           QStringLiteral("cm");
}

PrintSize DerivePrintSize(float readWidthInch, float readHeightInch, double zoomVPct,
                          int32_t readSizeMode)
{
    // The constant is the double 2.53, widened; the products run in extended precision.
    constexpr long double f = static_cast<long double>(2.53);
    const long double w = static_cast<long double>(readWidthInch) * f * zoomVPct;
    long double h = static_cast<long double>(readHeightInch) * f * zoomVPct;
    if (readSizeMode != kReadFree) h -= 100;
    return {TruncToInt(w), TruncToInt(h)};
}

PrintSize CompactPrintSize(float readWidthInch, float readHeightInch, double zoomVPct)
{
    constexpr long double f = static_cast<long double>(2.53);
    constexpr float margin = 100.0f;
    const long double w = static_cast<long double>(readWidthInch) * f * zoomVPct;
    const long double h = static_cast<long double>(readHeightInch) * f * zoomVPct - margin;
    return {TruncToInt(w), TruncToInt(h)};
}

double CmCutToHundredths(long double inches)
{
    // 2.54 is the double constant widened; the hundredth is the extended constant 0.01L,
    // not the double 0.01 widened: with it every whole hundredth comes out as the double
    // whose shortest text is that hundredth (2540 × 0.01L is 25.4, where the widened double
    // gives 25.400000000000002, which the settings file would keep in 17 digits).
    constexpr long double cm = static_cast<long double>(2.54);
    constexpr long double hundredth = 0.01L;
    return static_cast<double>(TruncToInt(inches * cm * 100) * hundredth);
}

long double ProportionalCm(double leadingCm, float leadingInch, float otherInch)
{
    constexpr long double f = static_cast<long double>(2.54);
    const double k = static_cast<double>(leadingCm / (static_cast<long double>(leadingInch) * f));
    return static_cast<long double>(otherInch) * k * f;
}

QString FollowingCm(double leadingCm, float leadingInch, float otherInch)
{
    if (!(leadingInch > 0))
        throw ConvertError(QStringLiteral("読込サイズが 0 のため、比率を計算できません"));
    const long double cm = ProportionalCm(leadingCm, leadingInch, otherInch);
    if (!std::isfinite(cm))
        throw ConvertError(QStringLiteral("読込サイズが小さすぎるため、比率を計算できません"));
    return FormatFixed2(cm);
}

}  // namespace app
