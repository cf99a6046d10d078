// The left-right mirror of byte and one-bit images.
#pragma GCC optimize("O3")

#include "imaging/kernels/kernel_rows.h"
#include "imaging/kernels/kernels.h"
#include "imaging/pixel_access.h"

#include <vector>

namespace imaging {

using namespace kernel;

namespace {

void MirrorRow1Plain(const uchar* __restrict s, uchar* __restrict d, int w)
{
    for (int x = 0; x < w; ++x) d[x] = s[w - 1 - x];
}

void MirrorRow3Plain(const uchar* __restrict s, uchar* __restrict d, int w, int from = 0)
{
    const uchar* p = s + qsizetype(w - 1 - from) * 3;
    for (int x = from; x < w; ++x, p -= 3) {
        d[3 * x] = p[0];
        d[3 * x + 1] = p[1];
        d[3 * x + 2] = p[2];
    }
}

#ifdef HAVE_SSSE3_PATH
// Sixteen grey pixels at a time, reversed by one byte shuffle.
__attribute__((target("ssse3"))) void MirrorRow1Ssse3(const uchar* s, uchar* d, int w)
{
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + w - 16 - x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_shuffle_epi8(v, reverse));
    }
    for (; x < w; ++x) d[x] = s[w - 1 - x];
}

// Five RGB pixels at a time: sixteen bytes loaded from one byte before the five pixels,
// shuffled into reverse pixel order; the sixteenth byte written lands on the next pixel
// of the row, which a later step overwrites.
__attribute__((target("ssse3"))) void MirrorRow3Ssse3(const uchar* s, uchar* d, int w)
{
    const __m128i reverse = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, 0);
    int x = 0;
    for (; x + 6 <= w; x += 5) {
        const int first = w - 5 - x;  // the leftmost source pixel of the five, at least 1
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * qsizetype(first) - 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * qsizetype(x)), _mm_shuffle_epi8(v, reverse));
    }
    MirrorRow3Plain(s, d, w, x);
}

// Thirty-two grey pixels at a time: each half reversed by a byte shuffle, the halves swapped.
__attribute__((target("avx2"))) void MirrorRow1Avx2(const uchar* s, uchar* d, int w)
{
    // One half a line.
    // clang-format off
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // clang-format on
    int x = 0;
    for (; x + 32 <= w; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + w - 32 - x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                            _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E));
    }
    // The last pixels of the row are the first of the source: mirrored as a row of their own.
    if (x < w) MirrorRow1Ssse3(s, d + x, w - x);
}

#endif

void MirrorRow1(const uchar* s, uchar* d, int w)
{
#ifdef HAVE_SSSE3_PATH
    if (HasAvx2()) return MirrorRow1Avx2(s, d, w);
    if (HasSsse3()) return MirrorRow1Ssse3(s, d, w);
#endif
    MirrorRow1Plain(s, d, w);
}

void MirrorRow3(const uchar* s, uchar* d, int w)
{
#ifdef HAVE_SSSE3_PATH
    if (HasSsse3()) return MirrorRow3Ssse3(s, d, w);
#endif
    MirrorRow3Plain(s, d, w);
}

ROW_CLONES void MirrorRow4(const uint32_t* __restrict s, uint32_t* __restrict d, int w)
{
    for (int x = 0; x < w; ++x) d[x] = s[w - 1 - x];
}

QImage MirrorMono(const QImage& src, bool upsideDown)
{
    QImage dst = SameShape(src);
    if (dst.isNull()) return {};
    const int w = src.width();
    const int bytes = (w + 7) / 8;
    const int shift = bytes * 8 - w;  // unused low bits of the last byte
    const qsizetype bpl = src.bytesPerLine();
    // Row addresses from the start of the buffer: scanLine() checks for sharing every call.
    uchar* const out = dst.bits();
    const qsizetype outBpl = dst.bytesPerLine();
    ForRows(src.height(), bpl, [&](int y0, int y1) {
        std::vector<uchar> tmp(size_t(bytes) + 1, 0);
        for (int y = y0; y < y1; ++y) {
            const uchar* s = src.constScanLine(y);
            uchar* d = out + qsizetype(upsideDown ? src.height() - 1 - y : y) * outBpl;
            for (int i = 0; i < bytes; ++i) tmp[size_t(i)] = kReversedBits[s[bytes - 1 - i]];
            tmp[size_t(bytes)] = 0;
            for (int i = 0; i < bytes; ++i)
                d[i] = uchar((tmp[size_t(i)] << shift) | (shift ? tmp[size_t(i) + 1] >> (8 - shift) : 0));
            CopyFiller(s, d, bytes, bpl);
        }
    });
    return dst;
}

}  // namespace

QImage MirroredLeftRight(const QImage& src, bool upsideDown)
{
    if (src.isNull()) return {};
    if (src.format() == QImage::Format_Mono) return MirrorMono(src, upsideDown);
    const int ch = KernelBytesPerPixel(src.format());
    if (ch == 0) return {};
    QImage dst = SameShape(src);
    if (dst.isNull()) return {};
    const int w = src.width();
    const qsizetype bpl = src.bytesPerLine();
    // Row addresses from the start of the buffer: scanLine() checks for sharing every call.
    uchar* const out = dst.bits();
    const qsizetype outBpl = dst.bytesPerLine();
    ForRows(src.height(), bpl, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar* s = src.constScanLine(y);
            uchar* d = out + qsizetype(upsideDown ? src.height() - 1 - y : y) * outBpl;
            if (ch == 1)
                MirrorRow1(s, d, w);
            else if (ch == 3)
                MirrorRow3(s, d, w);
            else
                MirrorRow4(reinterpret_cast<const uint32_t*>(s), reinterpret_cast<uint32_t*>(d), w);
            CopyFiller(s, d, qsizetype(w) * ch, bpl);
        }
    });
    return dst;
}

}  // namespace imaging
