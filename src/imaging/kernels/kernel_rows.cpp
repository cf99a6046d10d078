/*
 * Gives the kernels their common steps: splitting rows between threads, making a result image,
 * writing rows past the cache and telling a format's bytes per pixel. A kernel checks the format
 * with KernelBytesPerPixel, gets its result from SameShape and fills it inside ForRows. Rows
 * written with StreamRow need a StreamDone at the end of the same callback.
 */
#pragma GCC optimize("O3")

#include "imaging/kernels/kernel_rows.h"

#include "imaging/images/image_buffers.h"
#include "imaging/images/thread_pool.h"
#include "imaging/kernels/kernels.h"

#include <algorithm>

namespace imaging {

namespace kernel {

namespace {

// Rows per chunk so that a chunk holds at least ~64 KiB of work.
int GrainRows(qsizetype rowBytes)
{
    // Rows of 3000 bytes give 65536 / 3000 = 21 per chunk; rows above 64 KiB go one at a time, and
    // a zero row size cannot divide by zero.
    return static_cast<int>(std::max<qsizetype>(1, (qsizetype(64) << 10) / std::max<qsizetype>(rowBytes, 1)));
}

// Pages below this size run on the calling thread: waking the pool costs more.
constexpr qsizetype kParallelBytes = qsizetype(256) << 10;

#if defined(__x86_64__) && defined(__GNUC__)
// Thirty-two bytes a store; the row's first and last bytes go by memcpy.
__attribute__((target("avx2"))) void StreamRowAvx2(uchar* d, const uchar* s, qsizetype n)
{
    // Bytes up to the next 32-byte boundary, which the streaming store requires of its
    // destination: an address 5 past one gives 27, and the outer mask turns 32 into 0. The source
    // may be unaligned.
    const qsizetype head = std::min(n, qsizetype((32 - (reinterpret_cast<uintptr_t>(d) & 31)) & 31));
    std::memcpy(d, s, size_t(head));
    qsizetype i = head;
    for (; i + 32 <= n; i += 32)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    std::memcpy(d + i, s + i, size_t(n - i));
}
#endif

}  // namespace

// The callback may run on several threads at once, so it should write only its own rows and keep
// scratch buffers local. At 300 bytes a row, 800 rows stay on the calling thread and 1000 go to
// the pool.
void ForRows(int height, qsizetype rowBytes, const std::function<void(int, int)>& fn)
{
    if (qsizetype(height) * rowBytes < kParallelBytes) {
        fn(0, height);
        return;
    }
    ParallelFor(height, GrainRows(rowBytes), fn);
}

QImage SameShape(const QImage& src)
{
    QImage dst = NewImage(src.width(), src.height(), src.format());
    if (!dst.isNull()) CopyMetadata(src, dst);
    return dst;
}

void StreamRow(uchar* d, const uchar* s, qsizetype n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return StreamRowAvx2(d, s, n);
#endif
#if defined(__SSE2__)
    // The same split as in the AVX2 version, with 16-byte alignment.
    const qsizetype head = std::min(n, qsizetype((16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15));
    std::memcpy(d, s, size_t(head));
    qsizetype i = head;
    for (; i + 16 <= n; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    std::memcpy(d + i, s + i, size_t(n - i));
#else
    std::memcpy(d, s, size_t(n));
#endif
}

}  // namespace kernel

int KernelBytesPerPixel(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale8:
    // Its bytes are palette indexes, so callers that calculate with pixel values must unpack it
    // first.
    case QImage::Format_Indexed8:
    case QImage::Format_Alpha8: return 1;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return 3;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: return 4;
    // Zero, also for one-bit formats, tells callers to convert, refuse or use a path of their own.
    default: return 0;
    }
}

}  // namespace imaging
