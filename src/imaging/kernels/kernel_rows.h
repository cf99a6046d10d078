// What the kernel families share: the split of a page's rows over the pool, the new
// image of the same shape, the filler bytes, the streamed stores of large results and
// the choice of the processor's vector paths. The loops are plain C++ written for the
// compiler's vectoriser; the hot row functions are built three times (ROW_CLONES), for
// AVX-512 (x86-64-v4), AVX2 and the x86-64 baseline, and the loader picks the one the
// processor runs. Included by the kernels' own files only.
#pragma once

#include <QImage>
#include <cstring>
#include <functional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define ROW_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ROW_CLONES
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define HAVE_SSSE3_PATH 1
#endif

namespace imaging::kernel {

// Runs fn(y0, y1) over the rows 0..height in chunks on the pool; a small page runs on
// the calling thread, where waking the pool costs more than the work.
void ForRows(int height, qsizetype rowBytes, const std::function<void(int, int)>& fn);

// A new image of the source's size, format and metadata (null when memory is short).
QImage SameShape(const QImage& src);

inline void CopyFiller(const uchar* s, uchar* d, qsizetype used, qsizetype bpl)
{
    if (bpl > used) std::memcpy(d + used, s + used, size_t(bpl - used));
}

// Results larger than this go to memory by streaming stores: the page would not stay in
// the cache anyway, and a plain store first reads every line it writes.
inline constexpr qsizetype kStreamBytes = qsizetype(16) << 20;

// Writes a row made in a small buffer to the page, without reading the page's lines
// first; the caller ends its rows with StreamDone().
void StreamRow(uchar* d, const uchar* s, qsizetype n);

// Orders the streamed stores before the pool reports the work done.
inline void StreamDone()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Asks for the row that a 3 × 3 filter reads two rows from now. The hardware's prefetcher
// follows each row but starts late on every new one; a page's filter then waits on memory
// at the start of each row.
inline void PrefetchRow(const QImage& src, int y, qsizetype n)
{
    if (y >= src.height()) return;
    const uchar* row = src.constBits() + qsizetype(y) * src.bytesPerLine();
    for (qsizetype o = 0; o < n; o += 64) __builtin_prefetch(row + o);
}

#ifdef HAVE_SSSE3_PATH
inline bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

inline bool HasSsse3()
{
#ifdef HAVE_SSSE3_PATH
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

}  // namespace imaging::kernel
