// Pixel buffers for the results of transforms. A page is tens of megabytes, and a fresh
// allocation of that size costs a page fault for every 4 KiB touched; the buffers of
// released results are kept for the next result of the same size.
#pragma once

#include "imaging/pixel_access.h"

#include <QImage>

namespace imaging {

// The largest image the layer makes, loads or takes from the clipboard: no side over 32767
// pixels, and no more pixels than fit in MaxImageBytes() (memory_limit.h) in the 32-bit
// form a decoder produces. A3 at 600 dpi (70 Mi pixels, 280 MB in 32 bits) fits on any
// machine with more than about 1.1 GB.
constexpr int kMaxSide = 32767;

// True when width × height is a size the layer accepts (both above 0, within the limits).
bool SizeAllowed(qint64 width, qint64 height);

// The bytes per row that QImage uses for an image of this width and format (rows are
// aligned to 32 bits).
qsizetype RowBytes(int width, QImage::Format format);

// NewImage and CopyMetadata are declared in pixel_access.h.

// Frees every buffer kept for a next result (the images using buffers are not touched).
void DropKeptBuffers();

}  // namespace imaging
