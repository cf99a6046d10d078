// What the program's own pixel work (the density adjustment) may use of the imaging layer
// beside the ImgKit functions: the image behind a handle, a new handle for a result,
// result buffers and the thread pool. Everything else in this folder is the layer's own.
#pragma once

#include "imaging/imgkit.h"

#include <QImage>
#include <functional>
#include <optional>

namespace imaging {

// Stores an image and returns its new handle; a null image gives 0.
ImgHandle Store(QImage image);
// A shallow copy of the image behind a handle; nullopt for 0 or a released handle.
std::optional<QImage> Get(ImgHandle handle);

// A new image whose buffer may be a reused one: its contents (also the filler bytes at
// the end of each row) are undefined. Null when the size is empty or too large.
QImage NewImage(int width, int height, QImage::Format format);

// Copies the resolution and colour table of `from` to `to`.
void CopyMetadata(const QImage& from, QImage& to);

// Runs fn(begin, end) over [0, count) in chunks of at least `grain` items, on the pool's
// workers and the calling thread, and returns when every chunk is done. Small jobs run
// on the calling thread alone. Calls from several threads are served one after another.
void ParallelFor(int count, int grain, const std::function<void(int, int)>& fn);

}  // namespace imaging
