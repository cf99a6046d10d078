/*
 * Turns a scan's edges into its height and width, in cut centimetres and in inches.
 */
#include "logic/scan_area.h"

#include "logic/copy_state.h"

namespace copy {

ScannedArea AreaOfScan(const ScanParams& p)
{
    return {app::CmCutToHundredths(static_cast<long double>(p.Bottom) - p.Top),
            app::CmCutToHundredths(static_cast<long double>(p.Right) - p.Left), p.Bottom - p.Top, p.Right - p.Left};
}

}  // namespace copy
