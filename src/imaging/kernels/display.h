// The display of images in windows behind ImgKitDisplay.
//
// ImgKitDisplay(window, image, 1) draws the whole image stretched to the window's client
// area. It may be called anywhere on the GUI thread: inside the window's own paintEvent
// it paints at once; elsewhere it remembers the image for the window and schedules a
// repaint. From then on every paint of the window draws the remembered image first (an
// event filter on the window does it before the window's own paintEvent runs), so a
// plain widget needs no code of its own, and a widget whose paintEvent calls
// ImgKitDisplay again simply draws the same pixels once more from the cache.
//
// The image scaled to the window is cached per window, keyed on the image's contents
// (QImage::cacheKey) and the window's size in device pixels, so repaints of a full page
// cost one blit. The cache entry goes when the window is destroyed, when its handle is
// released, and when ImgKitDisplay is given 0 or a released handle for it.
#pragma once

#include "imaging/imgkit.h"

class QWidget;

namespace imaging {

// The handle remembered for `window`, 0 when none.
ImgHandle DisplayedImage(QWidget* window);

}  // namespace imaging
