// The read size that a manual copy takes from the area scanned.
#pragma once

#include "imaging/imgkit.h"

namespace copy {

struct ScannedArea {
    double heightCm;   // whole hundredths of a centimetre
    double widthCm;
    float heightInch;
    float widthInch;
};

// The free read size of an area in inches: its sides in centimetres cut to whole
// hundredths, and the sides in inches as the copy state keeps them.
ScannedArea AreaOfScan(const ScanParams& params);

}  // namespace copy
