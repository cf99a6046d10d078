// Pixel buffers for the results of transforms. A page is tens of megabytes, and a fresh
// allocation of that size costs a page fault for every 4 KiB touched; the buffers of
// released results are kept for the next result of the same size.
#pragma once

#include "imaging/pixel_access.h"

#include <QImage>

namespace imaging {

// The largest image the layer makes, loads or takes from the clipboard: 64 Mi pixels
// (A4 at 600 dpi is 35 Mi, A3 at 600 dpi 70 Mi just above), no side over 32767 pixels.
// In 24-bit colour that is 192 MiB, in the 32-bit form a decoder produces 256 MiB.
constexpr qint64 kMaxPixels = qint64(64) << 20;
constexpr int kMaxSide = 32767;

// True when width × height is a size the layer accepts (both above 0, within the limits).
constexpr bool SizeAllowed(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

// The bytes per row that QImage uses for an image of this width and format (rows are
// aligned to 32 bits).
qsizetype RowBytes(int width, QImage::Format format);

// NewImage and CopyMetadata are declared in pixel_access.h.

}  // namespace imaging
