// The device mode for one of the program's scan kinds, shared by the single scan and the
// feeder stack.
#pragma once

#include "imaging/imgkit.h"
#include "imaging/scan/scan_frame.h"

namespace imaging::scan {

// False for a kind the program does not know.
inline bool ModeOfKind(int kind, sane::Mode* mode)
{
    switch (kind) {
    case kScanBlackAndWhite: *mode = sane::Mode::LineArt; return true;
    case kScanGrey: *mode = sane::Mode::Gray; return true;
    case kScanColourHigh:
    case kScanColourDraft: *mode = sane::Mode::Color; return true;  // a draft is scanned as colour
    default: return false;
    }
}

}  // namespace imaging::scan
