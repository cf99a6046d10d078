// What the program's own pixel work (the density adjustment) may use of the imaging layer
// beside the ImgKit functions: the image behind a handle, a new handle for a result,
// result buffers, the thread pool and the bit-reversal table. Everything else in this
// folder is the layer's own.
#pragma once

#include "imaging/imgkit.h"

#include <QImage>
#include <array>
#include <cstdint>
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

// The bits of every byte in reverse order (bit 0 becomes bit 7): a one-bit row has its
// first pixel in bit 7, a mask of eight pixels in bit 0.
inline constexpr std::array<uint8_t, 256> kReversedBits = [] {
    std::array<uint8_t, 256> r{};
    for (int b = 0; b < 256; ++b) {
        int v = 0;
        for (int k = 0; k < 8; ++k)
            if (b & (1 << k)) v |= 0x80 >> k;
        r[size_t(b)] = static_cast<uint8_t>(v);
    }
    return r;
}();

}  // namespace imaging
