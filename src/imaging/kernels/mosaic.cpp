// The mosaic of byte and one-bit images, into a new image and in place.
#pragma GCC optimize("O3")

#include "imaging/kernels/kernel_rows.h"
#include "imaging/kernels/kernels.h"

#include <algorithm>
#include <vector>

namespace imaging {

using namespace kernel;

namespace {

ROW_CLONES void AddRow(const uchar* __restrict s, uint32_t* __restrict acc, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) acc[i] += s[i];
}

ROW_CLONES void AddRow16(const uchar* __restrict s, uint16_t* __restrict acc, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) acc[i] = uint16_t(acc[i] + s[i]);
}

void AddRow(const uchar* s, uint16_t* acc, qsizetype n) { AddRow16(s, acc, n); }

// The rounded mean of a cell, (sum + count / 2) / count, as a multiplication by a 42-bit
// reciprocal: exact for the sums of the 16-bit path (at most 255 × 257² + count / 2, so
// that the product's error stays below one count).
class RoundedMean {
public:
    explicit RoundedMean(uint64_t count) : half_(count / 2), m_(((uint64_t(1) << 42) + count - 1) / count) {}
    uchar operator()(uint64_t sum) const { return uchar(((sum + half_) * m_) >> 42); }

private:
    uint64_t half_, m_;
};

#if defined(__SSE2__)
#define HAVE_SSE2_MOSAIC 1
// The program's mosaic, cells of 8 on a grey image, sixteen columns (two cells) a step
// over the rows y0..y1 of a band: the sum of a cell's row is one psadbw, the mean one
// multiplication by a 32-bit reciprocal (exact here: count ≤ 64), spread over its eight
// bytes by a multiplication and a shuffle. The rows are read and then written one after
// another, as a copy goes. `sums` holds w / 8 entries. Returns the first column left.
int MosaicGrey8(const uchar* sbits, uchar* dbits, qsizetype bpl, int w, int y0, int y1, uint64_t* sums)
{
    auto* cells = reinterpret_cast<__m128i*>(sums);
    const int steps = w / 16;
    const uint32_t count = uint32_t(8 * (y1 - y0));
    const __m128i half = _mm_set1_epi64x(count / 2);
    const __m128i m = _mm_set1_epi64x(int64_t((uint64_t(1) << 32) + count - 1) / count);
    const __m128i spread = _mm_set1_epi64x(0x01010101);
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < steps; ++i) _mm_storeu_si128(cells + i, zero);
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const __m128i*>(sbits + qsizetype(y) * bpl);
        for (int i = 0; i < steps; ++i)
            _mm_storeu_si128(cells + i,
                             _mm_add_epi64(_mm_loadu_si128(cells + i), _mm_sad_epu8(_mm_loadu_si128(row + i), zero)));
    }
    for (int i = 0; i < steps; ++i) {
        const __m128i mean = _mm_srli_epi64(_mm_mul_epu32(_mm_add_epi64(_mm_loadu_si128(cells + i), half), m), 32);
        _mm_storeu_si128(cells + i, _mm_shuffle_epi32(_mm_mul_epu32(mean, spread), _MM_SHUFFLE(2, 2, 0, 0)));
    }
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<__m128i*>(dbits + qsizetype(y) * bpl);
        for (int i = 0; i < steps; ++i) _mm_storeu_si128(row + i, _mm_loadu_si128(cells + i));
    }
    return steps * 16;
}
#endif

#ifdef HAVE_SSSE3_PATH
#define HAVE_AVX2_MOSAIC 1
// The same, thirty-two columns (four cells) a step.
__attribute__((target("avx2"))) int MosaicGrey8Avx2(const uchar* sbits, uchar* dbits, qsizetype bpl, int w, int y0,
                                                    int y1, uint64_t* sums)
{
    auto* cells = reinterpret_cast<__m256i*>(sums);
    const int steps = w / 32;
    const uint32_t count = uint32_t(8 * (y1 - y0));
    const __m256i half = _mm256_set1_epi64x(count / 2);
    const __m256i m = _mm256_set1_epi64x(int64_t((uint64_t(1) << 32) + count - 1) / count);
    const __m256i spread = _mm256_set1_epi64x(0x01010101);
    const __m256i zero = _mm256_setzero_si256();
    for (int i = 0; i < steps; ++i) _mm256_storeu_si256(cells + i, zero);
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const __m256i*>(sbits + qsizetype(y) * bpl);
        for (int i = 0; i < steps; ++i)
            _mm256_storeu_si256(cells + i, _mm256_add_epi64(_mm256_loadu_si256(cells + i),
                                                            _mm256_sad_epu8(_mm256_loadu_si256(row + i), zero)));
    }
    for (int i = 0; i < steps; ++i) {
        const __m256i mean =
            _mm256_srli_epi64(_mm256_mul_epu32(_mm256_add_epi64(_mm256_loadu_si256(cells + i), half), m), 32);
        _mm256_storeu_si256(cells + i, _mm256_shuffle_epi32(_mm256_mul_epu32(mean, spread), _MM_SHUFFLE(2, 2, 0, 0)));
    }
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<__m256i*>(dbits + qsizetype(y) * bpl);
        for (int i = 0; i < steps; ++i) _mm256_storeu_si256(row + i, _mm256_loadu_si256(cells + i));
    }
    return steps * 32;
}
#endif

// Mosaic of byte images from `src` into `dst`, which may be the same image: each band
// of `cell` rows is read whole before it is written.
template <typename Acc>
void MosaicInto(const QImage& src, QImage& dst, int cell, int ch)
{
    const int w = src.width(), h = src.height();
    const qsizetype n = qsizetype(w) * ch;
    const qsizetype bpl = src.bytesPerLine();
    const bool same = src.constBits() == dst.constBits();
    const int bands = (h + cell - 1) / cell;
    const int lastWidth = w - (w - 1) / cell * cell;  // the right edge's cells
    const uchar* const sbits = src.constBits();
    uchar* const dbits = same ? const_cast<uchar*>(sbits) : dst.bits();
    ForRows(bands, bpl * std::min(cell, h), [&](int b0, int b1) {
        std::vector<Acc> sums(static_cast<size_t>(n));
        std::vector<uchar> means(static_cast<size_t>(n));
#ifdef HAVE_SSE2_MOSAIC
        std::vector<uint64_t> cells(ch == 1 && cell == 8 ? size_t(w / 8) : 0);
#endif
        for (int b = b0; b < b1; ++b) {
            const int y0 = b * cell, y1 = std::min(h, y0 + cell);
            int from = 0;  // the first column of the general path
#if defined(HAVE_AVX2_MOSAIC)
            if (ch == 1 && cell == 8)
                from = HasAvx2() ? MosaicGrey8Avx2(sbits, dbits, bpl, w, y0, y1, cells.data())
                                 : MosaicGrey8(sbits, dbits, bpl, w, y0, y1, cells.data());
#elif defined(HAVE_SSE2_MOSAIC)
            if (ch == 1 && cell == 8) from = MosaicGrey8(sbits, dbits, bpl, w, y0, y1, cells.data());
#endif
            const qsizetype first = qsizetype(from) * ch;
            std::fill(sums.begin() + first, sums.end(), Acc(0));
            for (int y = y0; y < y1; ++y) AddRow(sbits + qsizetype(y) * bpl + first, sums.data() + first, n - first);
            const uint64_t rows = uint64_t(y1 - y0);
            const RoundedMean whole(uint64_t(cell) * rows), edge(uint64_t(lastWidth) * rows);
            for (int x0 = from; x0 < w; x0 += cell) {
                const int x1 = std::min(w, x0 + cell);
                const uint64_t count = uint64_t(x1 - x0) * rows;
                for (int c = 0; c < ch; ++c) {
                    uint64_t sum = 0;  // a cell as big as a page overflows 32 bits
                    for (int x = x0; x < x1; ++x) sum += sums[size_t(x) * ch + c];
                    const auto m =
                        sizeof(Acc) == 2 ? (x1 - x0 == cell ? whole : edge)(sum) : uchar((sum + count / 2) / count);
                    for (int x = x0; x < x1; ++x) means[size_t(x) * ch + c] = m;
                }
            }
            for (int y = y0; y < y1; ++y) {
                uchar* d = dbits + qsizetype(y) * bpl;
                std::memcpy(d + first, means.data() + first, size_t(n - first));
                if (!same) CopyFiller(sbits + qsizetype(y) * bpl, d, n, bpl);
            }
        }
    });
}

void MosaicBytes(const QImage& src, QImage& dst, int cell, int ch)
{
    if (cell <= 257)  // 257 rows of 255 still fit 16 bits
        MosaicInto<uint16_t>(src, dst, cell, ch);
    else
        MosaicInto<uint32_t>(src, dst, cell, ch);
}

// Majority of the bits of a one-bit image over cells.
QImage MosaicMono(const QImage& src, int cell)
{
    QImage dst = SameShape(src);
    if (dst.isNull()) return {};
    const int w = src.width(), h = src.height();
    const qsizetype bpl = src.bytesPerLine();
    const int bands = (h + cell - 1) / cell;
    auto bit = [](const uchar* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; };
    // Row addresses from the start of the buffer: scanLine() checks for sharing every call.
    uchar* const out = dst.bits();
    const qsizetype outBpl = dst.bytesPerLine();
    ForRows(bands, bpl * cell, [&](int b0, int b1) {
        for (int b = b0; b < b1; ++b) {
            const int y0 = b * cell, y1 = std::min(h, y0 + cell);
            for (int y = y0; y < y1; ++y) std::memcpy(out + qsizetype(y) * outBpl, src.constScanLine(y), size_t(bpl));
            for (int x0 = 0; x0 < w; x0 += cell) {
                const int x1 = std::min(w, x0 + cell);
                int ones = 0;
                for (int y = y0; y < y1; ++y) {
                    const uchar* row = src.constScanLine(y);
                    for (int x = x0; x < x1; ++x) ones += bit(row, x);
                }
                const int n = (x1 - x0) * (y1 - y0);
                const bool set = 2 * ones >= n;
                for (int y = y0; y < y1; ++y) {
                    uchar* row = out + qsizetype(y) * outBpl;
                    for (int x = x0; x < x1; ++x) {
                        const uchar m = uchar(0x80 >> (x & 7));
                        row[x >> 3] = set ? uchar(row[x >> 3] | m) : uchar(row[x >> 3] & ~m);
                    }
                }
            }
        }
    });
    return dst;
}

}  // namespace

QImage Mosaic(const QImage& src, int cell)
{
    if (src.isNull() || cell < 1) return {};
    if (src.format() == QImage::Format_Mono) return MosaicMono(src, cell);
    const int ch = KernelBytesPerPixel(src.format());
    if (ch == 0) return {};
    QImage dst = SameShape(src);
    if (dst.isNull()) return {};
    MosaicBytes(src, dst, cell, ch);
    return dst;
}

bool MosaicInPlace(QImage& image, int cell)
{
    const int ch = KernelBytesPerPixel(image.format());
    if (image.isNull() || cell < 1 || ch == 0 || !image.bits()) return false;
    MosaicBytes(image, image, cell, ch);
    return true;
}

}  // namespace imaging
