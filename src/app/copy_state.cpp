/*
 * Two constant tables hold the read sizes and the zoom choices, and the rest turns inches into
 * centimetres or into the size to print. The finders scan a table by mode and return a pointer
 * into it, valid for the whole run, or null for a mode that is not listed. The conversions work in
 * long double and narrow as late as they can, because an early rounding could move a value across
 * the cut made by TruncToInt.
 */
#include "app/copy_state.h"

#include "app/convert.h"

namespace app {

const std::array<ReadSize, 3> ReadSizeTable{{
    {kReadPostcard, 3.94f, 5.83f, "葉書"},
    {kReadB5, 7.17f, 10.12f, "Ｂ５"},
    {kReadA4, 8.27f, 11.69f, "Ａ４"},
}};

// The percentage stands twice in a row, as the number and inside the label, so a change must touch
// both.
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
    // The percentage is not divided out, so at 100 the result is in about tenths of a millimetre:
    // 8.27 inches give 2092.3 before the cut.
    const long double w = static_cast<long double>(readWidthInch) * f * zoomVPct;
    long double h = static_cast<long double>(readHeightInch) * f * zoomVPct;
    // A fixed size loses 100 units, about 1 cm, of height: A4 at 100% goes from 2957.6 to 2857.6.
    // A free size keeps its full height.
    if (readSizeMode != kReadFree) h -= 100;
    return {TruncToInt(w), TruncToInt(h)};
}

double CmCutToHundredths(long double inches)
{
    constexpr long double cm = static_cast<long double>(2.54);
    constexpr long double hundredth = static_cast<long double>(0.01);
    return static_cast<double>(TruncToInt(inches * cm * 100) * hundredth);
}

long double ProportionalCm(double leadingCm, float leadingInch, float otherInch)
{
    // leadingInch must not be zero. With 21 cm set for 8.27 inches k is about 0.9997, and 11.69
    // inches become about 29.68 cm.
    constexpr long double f = static_cast<long double>(2.54);
    const double k = static_cast<double>(leadingCm / (static_cast<long double>(leadingInch) * f));
    return static_cast<long double>(otherInch) * k * f;
}

}  // namespace app
