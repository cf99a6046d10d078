/*
 * Works out how large an image prints. BasePrintRect takes the size from the print settings or
 * from the centimetre texts; where NeedsReshape holds, ReshapeFor gives the image's new pixel size
 * and, in percent mode, overwrites the rectangle passed to it. Products are formed in long double
 * and then cut by TruncToInt.
 */
#include "logic/print_plan.h"

#include "logic/convert.h"

namespace copy {

using app::StrToFloat;
using app::TruncToInt;

PrintRect BasePrintRect(const PrintInputs& in)
{
    int32_t w = in.printWidth;
    int32_t h = in.printHeight;
    if (in.centimetresOn) {
        w = TruncToInt(static_cast<long double>(StrToFloat(in.horizontalCm)) * 100);
        h = TruncToInt(static_cast<long double>(StrToFloat(in.verticalCm)) * 100);
    }
    // Comes second so that it overrides the centimetre texts, although a bad text has already
    // raised its error by then. A height of 2870 becomes 2970.
    if (!in.marginAware && in.zoomMode == app::kZoomSameSize) {
        w = in.printWidth;
        h = TruncToInt(static_cast<long double>(in.printHeight) + 100);
    }
    return PrintRect{0, 0, w, h};
}

bool NeedsReshape(const PrintInputs& in) { return in.zoomMode == app::kZoomFree && !in.zoomAspectFixed; }

Reshape ReshapeFor(const PrintInputs& in, int width, int height, PrintRect& rect)
{
    constexpr long double cm = static_cast<long double>(2.54);
    constexpr long double cmPrint = static_cast<long double>(2.53);
    constexpr long double percent = static_cast<long double>(0.01);
    if (in.percentTicked) {
        // The percentage already carries the factor for hundredths: 10 inches at 50 % give 10 *
        // 2.54 * 50 = 1270.
        rect.Width = TruncToInt(static_cast<long double>(in.readWidthInch) * cm * in.zoomHPct);
        rect.Height = TruncToInt(static_cast<long double>(in.readHeightInch) * cm * in.zoomVPct);
        return {TruncToInt(static_cast<long double>(width) * in.zoomHPct * percent),
                TruncToInt(static_cast<long double>(height) * in.zoomVPct * percent)};
    }
    const long double hDen = static_cast<long double>(in.readWidthInch) * cmPrint;
    const long double vDen = static_cast<long double>(in.readHeightInch) * cmPrint;
    // Written as negations so that a NaN read size is refused too, before it can reach the
    // divisions.
    if (!(hDen > 0) || !(vDen > 0))
        throw app::ConvertError(QStringLiteral("読込サイズが 0 のため、印刷サイズを計算できません"));
    const double kx = static_cast<double>(StrToFloat(in.horizontalCm) / hDen);
    const double ky = static_cast<double>(StrToFloat(in.verticalCm) / vDen);
    return {TruncToInt(static_cast<long double>(width) * kx), TruncToInt(static_cast<long double>(height) * ky)};
}

}  // namespace copy
