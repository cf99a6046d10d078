// The density adjustment as pixel work: every sample byte scaled by the slider's factor
// through a 256-entry table, and for a black-and-white copy the threshold and the packing
// to one bit per pixel in the same pass.
#pragma once

#include "imaging/copy_kernels.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <functional>

namespace copy {

// The factor of a slider position (−3 lightest … 6 darkest); 1.0 outside the range.
double DensityFactor(int position);

// The bytes of a row that the adjustment changes: width × bytes per pixel of the colour
// kind, truncated (half a byte a pixel for four-bit kinds, none for one-bit and unknown
// kinds). The filler bytes at the end of each row are never changed.
int64_t DensityBytesPerRow(int64_t width, int colorKind);

// The table of one slider position: v = byte × factor truncated, clamped to 255 only for
// positions below 0; with the black-and-white flag, 128 or less becomes 0, more 255.
std::array<uint8_t, 256> DensityTable(int position, bool blackAndWhite);

// The whole adjustment in bands; `between(rowsDone)` runs after each band and returns
// false to abort (the result is then null).
QImage AdjustDensity(const QImage& src, int colorKind, int position, bool blackAndWhite,
                     const std::function<bool(int)>& between = {});

// What the copier's options change in a copy's pixels beside the slider: how a black-and-white
// copy of a grey scan is made two-level, and the background removal of the other copies
// (0 none … 3 strong). The defaults change nothing.
struct CopyLook {
    imaging::ToneMode tone = imaging::ToneMode::Text;
    int background = 0;
    bool operator==(const CopyLook&) const = default;
};

// Whether a copy with `look` needs the pixel pass even with the slider at 0.
bool LookChangesPixels(const CopyLook& look, bool blackAndWhite);

// AdjustDensity with the look: a black-and-white copy of a Grayscale8 scan is levelled by
// the slider's table and made two-level by the tone mode (Text is the fixed threshold, as
// AdjustDensity makes it); any other copy has its background removed first, then the
// slider's factor. The default look gives AdjustDensity's result byte for byte.
QImage AdjustCopy(const QImage& src, int colorKind, int position, bool blackAndWhite, const CopyLook& look,
                  const std::function<bool(int)>& between = {});

}  // namespace copy
