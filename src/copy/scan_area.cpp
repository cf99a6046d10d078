/*
 * Turns the edges of a scan, in inches, into its height and width, both in centimetres cut to
 * hundredths and as plain differences.
 */
#include "copy/scan_area.h"

#include "app/convert.h"

namespace copy {

ScannedArea AreaOfScan(const ScanParams& p)
{
    // Widening one operand first makes the subtraction run in extended precision.
    const long double heightInch = static_cast<long double>(p.Bottom) - p.Top;
    const long double widthInch = static_cast<long double>(p.Right) - p.Left;
    constexpr long double cm = static_cast<long double>(2.54);
    constexpr long double hundredth = static_cast<long double>(0.01);
    return {static_cast<double>(app::TruncToInt(heightInch * cm * 100) * hundredth),
            static_cast<double>(app::TruncToInt(widthInch * cm * 100) * hundredth),
            p.Bottom - p.Top, p.Right - p.Left};
}

}  // namespace copy
