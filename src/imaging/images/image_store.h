// The handle table behind the ImgKit functions: handles to images backed by QImage,
// whose implicit sharing makes a copy cheap until one side changes.
#pragma once

#include "imaging/imgkit.h"
#include "imaging/pixel_access.h"

#include <QImage>
#include <functional>
#include <optional>

namespace imaging {

// The colour kind of an image, derived from its format (and palette).
int ColorKindOf(const QImage& image);

// True for a palette image (one or eight bits) whose every colour is a grey (red, green
// and blue equal), whatever their order.
bool PaletteIsGrey(const QImage& image);

// Store and Get are declared in pixel_access.h.
// Replaces the image behind a live handle; false for 0 or a released handle.
bool Replace(ImgHandle handle, QImage image);
// Runs `fn` on the table's own image behind a live handle, under the table's lock, so
// that an image no copy shares can be changed without a new buffer (an image that is
// shared detaches as usual when written). `fn` returns false only when it left the
// image unchanged. False for 0, a released handle or when `fn` fails.
bool Modify(ImgHandle handle, const std::function<bool(QImage&)>& fn);
// Releases a handle; 0 or a released handle does nothing.
void Release(ImgHandle handle);
// The number of live handles (for tests and leak checks).
int LiveCount();

// Called with every handle that Release gives up, after it is gone, on the releasing
// thread. One listener (the display's cache); nullptr removes it.
using ReleaseListener = void (*)(ImgHandle);
void SetReleaseListener(ReleaseListener listener);

}  // namespace imaging
