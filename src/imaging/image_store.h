// The handle table behind the ImgKit functions: handles to images backed by QImage,
// whose implicit sharing makes a copy cheap until one side changes.
#pragma once

#include "imaging/imgkit.h"

#include <QImage>
#include <optional>

namespace imaging {

// The colour kind of an image, derived from its format (and palette).
int ColorKindOf(const QImage& image);

// Stores an image and returns its new handle; a null image gives 0.
ImgHandle Store(QImage image);
// A shallow copy of the image behind a handle; nullopt for 0 or a released handle.
std::optional<QImage> Get(ImgHandle handle);
// Replaces the image behind a live handle; false for 0 or a released handle.
bool Replace(ImgHandle handle, QImage image);
// Releases a handle; 0 or a released handle does nothing.
void Release(ImgHandle handle);
// The number of live handles (for tests and leak checks).
int LiveCount();

// Called with every handle that Release gives up, after it is gone, on the releasing
// thread. One listener (the display's cache); nullptr removes it.
using ReleaseListener = void (*)(ImgHandle);
void SetReleaseListener(ReleaseListener listener);

}  // namespace imaging
