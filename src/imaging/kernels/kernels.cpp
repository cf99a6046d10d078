// The loops are plain C++ written for the compiler's vectoriser; the hot row functions
// are built three times, for AVX-512 (x86-64-v4), AVX2 and the x86-64 baseline, and the
// loader picks the one the processor runs.
#pragma GCC optimize("O3")

#include "imaging/kernels/kernels.h"

#include "imaging/images/image_buffers.h"
#include "imaging/images/thread_pool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define ROW_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ROW_CLONES
#endif

namespace imaging {

namespace {

// Rows per chunk so that a chunk holds at least ~64 KiB of work.
int GrainRows(qsizetype rowBytes)
{
    return static_cast<int>(std::max<qsizetype>(1, (qsizetype(64) << 10) / std::max<qsizetype>(rowBytes, 1)));
}

// Pages below this size run on the calling thread: waking the pool costs more.
constexpr qsizetype kParallelBytes = qsizetype(256) << 10;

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

void CopyFiller(const uchar* s, uchar* d, qsizetype used, qsizetype bpl)
{
    if (bpl > used) std::memcpy(d + used, s + used, size_t(bpl - used));
}

// Results larger than this go to memory by streaming stores: the page would not stay in
// the cache anyway, and a plain store first reads every line it writes.
constexpr qsizetype kStreamBytes = qsizetype(16) << 20;

#if defined(__x86_64__) && defined(__GNUC__)
// Thirty-two bytes a store; the row's first and last bytes go by memcpy.
__attribute__((target("avx2"))) void StreamRowAvx2(uchar* d, const uchar* s, qsizetype n)
{
    const qsizetype head = std::min(n, qsizetype((32 - (reinterpret_cast<uintptr_t>(d) & 31)) & 31));
    std::memcpy(d, s, size_t(head));
    qsizetype i = head;
    for (; i + 32 <= n; i += 32)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    std::memcpy(d + i, s + i, size_t(n - i));
}
#endif

// Writes a row made in a small buffer to the page, without reading the page's lines
// first; the caller ends its rows with StreamDone().
void StreamRow(uchar* d, const uchar* s, qsizetype n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return StreamRowAvx2(d, s, n);
#endif
#if defined(__SSE2__)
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

// Asks for the row that a 3 × 3 filter reads two rows from now. The hardware's prefetcher
// follows each row but starts late on every new one; a page's filter then waits on memory
// at the start of each row.
void PrefetchRow(const QImage& src, int y, qsizetype n)
{
    if (y >= src.height()) return;
    const uchar* row = src.constBits() + qsizetype(y) * src.bytesPerLine();
    for (qsizetype o = 0; o < n; o += 64) __builtin_prefetch(row + o);
}

// Orders the streamed stores before the pool reports the work done.
void StreamDone()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// ---- row functions ----

ROW_CLONES void InvertBytes(const uchar* __restrict s, uchar* __restrict d, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) d[i] = uchar(~s[i]);
}

ROW_CLONES void InvertWords(const uint32_t* __restrict s, uint32_t* __restrict d, int n)
{
    for (int i = 0; i < n; ++i) d[i] = s[i] ^ 0x00FFFFFFu;
}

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

#if defined(__x86_64__) && defined(__GNUC__)
#define HAVE_SSSE3_PATH 1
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
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    int x = 0;
    for (; x + 32 <= w; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + w - 32 - x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                            _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E));
    }
    // The last pixels of the row are the first of the source: mirrored as a row of their own.
    if (x < w) MirrorRow1Ssse3(s, d + x, w - x);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

bool HasSsse3()
{
#ifdef HAVE_SSSE3_PATH
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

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

ROW_CLONES void AddRow(const uchar* __restrict s, uint32_t* __restrict acc, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) acc[i] += s[i];
}

ROW_CLONES void AddRow16(const uchar* __restrict s, uint16_t* __restrict acc, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) acc[i] = uint16_t(acc[i] + s[i]);
}

void AddRow(const uchar* s, uint16_t* acc, qsizetype n) { AddRow16(s, acc, n); }

ROW_CLONES void InvertInPlaceBytes(uchar* d, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) d[i] = uchar(~d[i]);
}

ROW_CLONES void InvertInPlaceWords(uint32_t* d, int n)
{
    for (int i = 0; i < n; ++i) d[i] ^= 0x00FFFFFFu;
}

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
            _mm_storeu_si128(cells + i, _mm_add_epi64(_mm_loadu_si128(cells + i), _mm_sad_epu8(_mm_loadu_si128(row + i), zero)));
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
        const __m256i mean = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_add_epi64(_mm256_loadu_si256(cells + i), half), m), 32);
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
                    const auto m = sizeof(Acc) == 2 ? (x1 - x0 == cell ? whole : edge)(sum)
                                                    : uchar((sum + count / 2) / count);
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

// Emboss of one row: out = 128 + below(x+1) − above(x−1).
ROW_CLONES void EmbossRow(const uchar* __restrict up, const uchar* __restrict down,
                          uchar* __restrict d, qsizetype n, int ch)
{
    auto at = [](int v) { return uchar(v < 0 ? 0 : v > 255 ? 255 : v); };
    if (n <= ch) {
        for (qsizetype i = 0; i < n; ++i) d[i] = at(128 + down[i] - up[i]);
        return;
    }
    for (int i = 0; i < ch; ++i) d[i] = at(128 + down[i + ch] - up[i]);
    for (qsizetype i = ch; i < n - ch; ++i) d[i] = at(128 + int(down[i + ch]) - int(up[i - ch]));
    for (qsizetype i = n - ch; i < n; ++i) d[i] = at(128 + down[i] - up[i - ch]);
}

ROW_CLONES void VerticalBinomial(const uchar* __restrict a, const uchar* __restrict b,
                                 const uchar* __restrict c, uint16_t* __restrict v, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) v[i] = uint16_t(a[i] + 2 * b[i] + c[i]);
}

ROW_CLONES void HorizontalBinomial(const uint16_t* __restrict v, uchar* __restrict d, qsizetype n, int ch)
{
    if (n <= ch) {
        for (qsizetype i = 0; i < n; ++i) d[i] = uchar((4 * v[i] + 8) >> 4);
        return;
    }
    for (int i = 0; i < ch; ++i) d[i] = uchar((3 * v[i] + v[i + ch] + 8) >> 4);
    for (qsizetype i = ch; i < n - ch; ++i)
        d[i] = uchar((v[i - ch] + 2 * v[i] + v[i + ch] + 8) >> 4);
    for (qsizetype i = n - ch; i < n; ++i) d[i] = uchar((v[i - ch] + 3 * v[i] + 8) >> 4);
}

ROW_CLONES void VerticalSum(const uchar* __restrict a, const uchar* __restrict b,
                            const uchar* __restrict c, int16_t* __restrict v, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) v[i] = int16_t(a[i] + b[i] + c[i]);
}

ROW_CLONES void LaplaceRow(const int16_t* __restrict v, const uchar* __restrict b,
                           uchar* __restrict d, qsizetype n, int ch)
{
    auto out = [](int lap) {
        const int m = lap < 0 ? -lap : lap;
        return uchar(255 - (m > 255 ? 255 : m));
    };
    if (n <= ch) {
        for (qsizetype i = 0; i < n; ++i) d[i] = out(9 * b[i] - 3 * v[i]);
        return;
    }
    for (int i = 0; i < ch; ++i) d[i] = out(9 * b[i] - (2 * v[i] + v[i + ch]));
    for (qsizetype i = ch; i < n - ch; ++i) {
        const int16_t lap = int16_t(9 * int16_t(b[i]) - (v[i - ch] + v[i] + v[i + ch]));
        const int16_t m = lap < 0 ? int16_t(-lap) : lap;
        d[i] = uchar(255 - (m > 255 ? 255 : m));
    }
    for (qsizetype i = n - ch; i < n; ++i) d[i] = out(9 * b[i] - (v[i - ch] + 2 * v[i]));
}

// The three rows around y, replicated at the top and bottom.
struct Rows3 {
    const uchar* up;
    const uchar* mid;
    const uchar* down;
};

Rows3 RowsAround(const QImage& src, int y)
{
    const int h = src.height();
    return {src.constScanLine(std::max(y - 1, 0)), src.constScanLine(y), src.constScanLine(std::min(y + 1, h - 1))};
}

// ---- resize ----

constexpr int kWeightBits = 14;

struct Taps {
    std::vector<int> start;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<int32_t> weight;
};

Taps MakeTaps(int srcN, int dstN)
{
    Taps t;
    t.start.resize(size_t(dstN));
    t.count.resize(size_t(dstN));
    t.offset.resize(size_t(dstN));
    const double scale = double(dstN) / srcN;
    const double support = scale < 1 ? 1 / scale : 1.0;
    std::vector<double> w;
    for (int x = 0; x < dstN; ++x) {
        const double centre = (x + 0.5) / scale - 0.5;
        const int lo = static_cast<int>(std::ceil(centre - support));
        const int hi = static_cast<int>(std::floor(centre + support));
        const int first = std::clamp(lo, 0, srcN - 1);
        const int last = std::clamp(hi, 0, srcN - 1);
        w.assign(size_t(last - first + 1), 0.0);
        double total = 0;
        for (int j = lo; j <= hi; ++j) {
            const double f = 1 - std::abs(j - centre) / support;
            if (f <= 0) continue;
            w[size_t(std::clamp(j, 0, srcN - 1) - first)] += f;
            total += f;
        }
        if (total <= 0) {  // cannot happen for a centre inside the image; stay safe
            w.assign(1, 1.0);
            total = 1;
        }
        t.start[size_t(x)] = first;
        t.count[size_t(x)] = static_cast<int>(w.size());
        t.offset[size_t(x)] = static_cast<int>(t.weight.size());
        int32_t sum = 0;
        size_t biggest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            const auto q = static_cast<int32_t>(std::lround(w[k] / total * (1 << kWeightBits)));
            t.weight.push_back(q);
            sum += q;
            if (w[k] > w[biggest]) biggest = k;
        }
        t.weight[size_t(t.offset[size_t(x)]) + biggest] += (1 << kWeightBits) - sum;
    }
    return t;
}

ROW_CLONES void AccumulateRow(const uchar* __restrict s, int32_t wgt, int32_t* __restrict acc, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) acc[i] += wgt * s[i];
}

ROW_CLONES void FinishRow(const int32_t* __restrict acc, uchar* __restrict d, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const int32_t v = (acc[i] + (1 << (kWeightBits - 1))) >> kWeightBits;
        d[i] = uchar(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

template <int Ch>
void HorizontalResample(const uchar* s, uchar* d, const Taps& t, int dstW)
{
    for (int x = 0; x < dstW; ++x) {
        const int32_t* w = t.weight.data() + t.offset[size_t(x)];
        const uchar* p = s + qsizetype(t.start[size_t(x)]) * Ch;
        const int n = t.count[size_t(x)];
        int32_t acc[Ch] = {};
        for (int k = 0; k < n; ++k, p += Ch)
            for (int c = 0; c < Ch; ++c) acc[c] += w[k] * p[c];
        for (int c = 0; c < Ch; ++c) {
            const int32_t v = (acc[c] + (1 << (kWeightBits - 1))) >> kWeightBits;
            d[qsizetype(x) * Ch + c] = uchar(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}

#ifdef HAVE_SSSE3_PATH
// The grey case of a reduction, where each output pixel sums many taps: eight taps a step.
__attribute__((target("avx2"))) void HorizontalResample1Avx2(const uchar* s, uchar* d, const Taps& t, int dstW)
{
    for (int x = 0; x < dstW; ++x) {
        const int32_t* w = t.weight.data() + t.offset[size_t(x)];
        const uchar* p = s + t.start[size_t(x)];
        const int n = t.count[size_t(x)];
        int32_t acc = 0;
        int k = 0;
        if (n >= 8) {
            __m256i sum = _mm256_setzero_si256();
            for (; k + 8 <= n; k += 8) {
                const __m256i px = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)));
                sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(px, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + k))));
            }
            __m128i four = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
            four = _mm_add_epi32(four, _mm_shuffle_epi32(four, 0x4E));
            four = _mm_add_epi32(four, _mm_shuffle_epi32(four, 0xB1));
            acc = _mm_cvtsi128_si32(four);
        }
        for (; k < n; ++k) acc += w[k] * p[k];
        const int32_t v = (acc + (1 << (kWeightBits - 1))) >> kWeightBits;
        d[x] = uchar(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}
#endif

void HorizontalResampleGrey(const uchar* s, uchar* d, const Taps& t, int dstW)
{
#ifdef HAVE_SSSE3_PATH
    if (HasAvx2()) return HorizontalResample1Avx2(s, d, t, dstW);
#endif
    HorizontalResample<1>(s, d, t, dstW);
}

// Three-channel rows of a reduction: the channels apart, each resized as a grey row, and
// put together again; `planes` is the caller's scratch space.
void HorizontalResampleRgb(const uchar* s, uchar* d, const Taps& t, int srcW, int dstW, std::vector<uchar>& planes)
{
#ifdef HAVE_SSSE3_PATH
    if (HasAvx2() && t.weight.size() >= 8 * size_t(dstW)) {
        planes.resize(3 * (size_t(srcW) + size_t(dstW)));
        uchar* in[3] = {planes.data(), planes.data() + srcW, planes.data() + 2 * size_t(srcW)};
        uchar* out = planes.data() + 3 * size_t(srcW);
        for (int x = 0; x < srcW; ++x)
            for (int c = 0; c < 3; ++c) in[c][x] = s[3 * qsizetype(x) + c];
        for (int c = 0; c < 3; ++c) HorizontalResample1Avx2(in[c], out + size_t(c) * size_t(dstW), t, dstW);
        for (int x = 0; x < dstW; ++x)
            for (int c = 0; c < 3; ++c) d[3 * qsizetype(x) + c] = out[size_t(c) * size_t(dstW) + size_t(x)];
        return;
    }
#endif
    (void)srcW;
    (void)planes;
    HorizontalResample<3>(s, d, t, dstW);
}

// The resize of a source given row by row: row(y, buffer) returns the bytes of source row
// y, either its own or written into `buffer` (sw × ch bytes). The destination is `dst`, of
// the same channels.
template <typename Row>
void ResizeRows(int sw, int sh, int ch, QImage& dst, const Row& row)
{
    const int width = dst.width(), height = dst.height();
    const Taps tx = MakeTaps(sw, width);
    const Taps ty = MakeTaps(sh, height);
    const qsizetype sn = qsizetype(sw) * ch;
    const qsizetype dn = qsizetype(width) * ch;
    const qsizetype dbpl = dst.bytesPerLine();
    const bool sameWidth = sw == width;
    // Work per output row: the vertical taps over a source row plus the horizontal pass.
    const qsizetype rowWork = sn * std::max(1, int(ty.weight.size() / size_t(height))) + dn * 4;
    // Row addresses from the start of the buffer: scanLine() checks for sharing every call.
    uchar* const out = dst.bits();
    const qsizetype outBpl = dst.bytesPerLine();
    ForRows(height, rowWork, [&](int y0, int y1) {
        std::vector<int32_t> acc(static_cast<size_t>(sn));
        std::vector<uchar> mid(static_cast<size_t>(sn));
        std::vector<uchar> given(static_cast<size_t>(sn));
        std::vector<uchar> planes;
        for (int y = y0; y < y1; ++y) {
            const int first = ty.start[size_t(y)];
            const int count = ty.count[size_t(y)];
            const int32_t* w = ty.weight.data() + ty.offset[size_t(y)];
            uchar* d = out + qsizetype(y) * outBpl;
            uchar* vout = sameWidth ? d : mid.data();
            if (count == 1) {
                const uchar* s = row(first, vout);
                if (s != vout) std::memcpy(vout, s, size_t(sn));
            } else {
                std::fill(acc.begin(), acc.end(), 0);
                for (int k = 0; k < count; ++k) AccumulateRow(row(first + k, given.data()), w[k], acc.data(), sn);
                FinishRow(acc.data(), vout, sn);
            }
            if (!sameWidth) {
                if (ch == 1)
                    HorizontalResampleGrey(mid.data(), d, tx, width);
                else if (ch == 3)
                    HorizontalResampleRgb(mid.data(), d, tx, sw, width, planes);
                else
                    HorizontalResample<4>(mid.data(), d, tx, width);
            }
            if (dbpl > dn) std::memset(d + dn, 0, size_t(dbpl - dn));
        }
    });
}

// ---- one bit to grey ----

// Eight grey pixels for every value of a byte of a one-bit row, in the image's bit order.
using UnpackTable = std::array<std::array<uchar, 8>, 256>;

// The two greys are those Qt's own conversion gives for the image's colour table, taken
// from a two-pixel image of the same format and table, so the unpacked page is the
// converted page.
UnpackTable MakeUnpackTable(const QImage& src)
{
    const bool lsb = src.format() == QImage::Format_MonoLSB;
    QImage probe(2, 1, src.format());
    probe.setColorTable(src.colorTable());
    probe.scanLine(0)[0] = lsb ? 0x02 : 0x40;  // pixel 0 is bit 0, pixel 1 is bit 1
    const QImage grey = probe.convertToFormat(QImage::Format_Grayscale8);
    const uchar g[2] = {grey.constScanLine(0)[0], grey.constScanLine(0)[1]};
    UnpackTable table{};
    for (int b = 0; b < 256; ++b) {
        for (int i = 0; i < 8; ++i) table[size_t(b)][size_t(i)] = g[lsb ? (b >> i) & 1 : (b >> (7 - i)) & 1];
    }
    return table;
}

void UnpackRow(const UnpackTable& table, const uchar* s, uchar* d, int w)
{
    const int whole = w / 8;
    for (int i = 0; i < whole; ++i) std::memcpy(d + 8 * i, table[s[i]].data(), 8);
    if (const int rest = w % 8) std::memcpy(d + 8 * whole, table[s[whole]].data(), size_t(rest));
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

int KernelBytesPerPixel(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8:
    case QImage::Format_Alpha8:
        return 1;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return 3;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return 4;
    default:
        return 0;
    }
}

QImage Inverted(const QImage& src)
{
    const auto f = src.format();
    const bool mono = f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
    const int ch = KernelBytesPerPixel(f);
    if (src.isNull() || (!mono && ch != 1 && ch != 3 && ch != 4)) return {};
    if (f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGBA8888_Premultiplied) return {};
    QImage dst = SameShape(src);
    if (dst.isNull()) return {};
    const qsizetype bpl = src.bytesPerLine();
    const qsizetype used = mono ? (src.width() + 7) / 8 : qsizetype(src.width()) * ch;
    // Row addresses from the start of the buffer: scanLine() checks for sharing every call.
    uchar* const out = dst.bits();
    const qsizetype outBpl = dst.bytesPerLine();
    ForRows(src.height(), bpl, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar* s = src.constScanLine(y);
            uchar* d = out + qsizetype(y) * outBpl;
            if (ch == 4)
                InvertWords(reinterpret_cast<const uint32_t*>(s), reinterpret_cast<uint32_t*>(d), src.width());
            else
                InvertBytes(s, d, used);
            CopyFiller(s, d, used, bpl);
        }
    });
    return dst;
}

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

bool InvertInPlace(QImage& image)
{
    const auto f = image.format();
    const bool mono = f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
    const int ch = KernelBytesPerPixel(f);
    if (image.isNull() || f == QImage::Format_Indexed8 || (!mono && ch == 0)) return false;
    if (f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGBA8888_Premultiplied) return false;
    uchar* bits = image.bits();
    if (!bits) return false;
    const qsizetype bpl = image.bytesPerLine();
    const qsizetype used = mono ? (image.width() + 7) / 8 : qsizetype(image.width()) * ch;
    const int w = image.width();
    ForRows(image.height(), bpl, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar* d = bits + qsizetype(y) * bpl;
            if (ch == 4)
                InvertInPlaceWords(reinterpret_cast<uint32_t*>(d), w);
            else
                InvertInPlaceBytes(d, used);
        }
    });
    return true;
}

QImage Emboss(const QImage& src)
{
    const int ch = KernelBytesPerPixel(src.format());
    if (src.isNull() || ch == 0) return {};
    QImage dst = SameShape(src);
    if (dst.isNull()) return {};
    const qsizetype n = qsizetype(src.width()) * ch;
    const qsizetype bpl = src.bytesPerLine();
    // Row addresses from the start of the buffer: scanLine() checks for sharing every call.
    uchar* const out = dst.bits();
    const qsizetype outBpl = dst.bytesPerLine();
    ForRows(src.height(), bpl, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const Rows3 r = RowsAround(src, y);
            uchar* d = out + qsizetype(y) * outBpl;
            EmbossRow(r.up, r.down, d, n, ch);
            CopyFiller(r.mid, d, n, bpl);
        }
    });
    return dst;
}

QImage Blur(const QImage& src)
{
    const int ch = KernelBytesPerPixel(src.format());
    if (src.isNull() || ch == 0) return {};
    QImage dst = SameShape(src);
    if (dst.isNull()) return {};
    const qsizetype n = qsizetype(src.width()) * ch;
    const qsizetype bpl = src.bytesPerLine();
    // Row addresses from the start of the buffer: scanLine() checks for sharing every call.
    uchar* const out = dst.bits();
    const qsizetype outBpl = dst.bytesPerLine();
    const bool stream = dst.sizeInBytes() >= kStreamBytes;
    ForRows(src.height(), bpl, [&](int y0, int y1) {
        std::vector<uint16_t> v(static_cast<size_t>(n));
        std::vector<uchar> row(stream ? size_t(bpl) : 0);
        for (int y = y0; y < y1; ++y) {
            const Rows3 r = RowsAround(src, y);
            uchar* d = out + qsizetype(y) * outBpl;
            uchar* made = stream ? row.data() : d;
            PrefetchRow(src, y + 3, n);
            VerticalBinomial(r.up, r.mid, r.down, v.data(), n);
            HorizontalBinomial(v.data(), made, n, ch);
            CopyFiller(r.mid, made, n, bpl);
            if (stream) StreamRow(d, made, bpl);
        }
        if (stream) StreamDone();
    });
    return dst;
}

QImage Outline(const QImage& src)
{
    const int ch = KernelBytesPerPixel(src.format());
    if (src.isNull() || ch == 0) return {};
    QImage dst = SameShape(src);
    if (dst.isNull()) return {};
    const qsizetype n = qsizetype(src.width()) * ch;
    const qsizetype bpl = src.bytesPerLine();
    // Row addresses from the start of the buffer: scanLine() checks for sharing every call.
    uchar* const out = dst.bits();
    const qsizetype outBpl = dst.bytesPerLine();
    const bool stream = dst.sizeInBytes() >= kStreamBytes;
    ForRows(src.height(), bpl, [&](int y0, int y1) {
        std::vector<int16_t> v(static_cast<size_t>(n));
        std::vector<uchar> row(stream ? size_t(bpl) : 0);
        for (int y = y0; y < y1; ++y) {
            const Rows3 r = RowsAround(src, y);
            uchar* d = out + qsizetype(y) * outBpl;
            uchar* made = stream ? row.data() : d;
            PrefetchRow(src, y + 3, n);
            VerticalSum(r.up, r.mid, r.down, v.data(), n);
            LaplaceRow(v.data(), r.mid, made, n, ch);
            CopyFiller(r.mid, made, n, bpl);
            if (stream) StreamRow(d, made, bpl);
        }
        if (stream) StreamDone();
    });
    return dst;
}

QImage Resized(const QImage& src, int width, int height)
{
    const int ch = KernelBytesPerPixel(src.format());
    if (src.isNull() || ch == 0 || width <= 0 || height <= 0) return {};
    QImage dst = NewImage(width, height, src.format());
    if (dst.isNull()) return {};
    CopyMetadata(src, dst);
    ResizeRows(src.width(), src.height(), ch, dst, [&src](int y, uchar*) { return src.constScanLine(y); });
    return dst;
}

QImage ResizedGrey(const QImage& src, int width, int height)
{
    const auto f = src.format();
    if (src.isNull() || (f != QImage::Format_Mono && f != QImage::Format_MonoLSB) || width <= 0 || height <= 0)
        return {};
    QImage dst = NewImage(width, height, QImage::Format_Grayscale8);
    if (dst.isNull()) return {};
    dst.setDotsPerMeterX(src.dotsPerMeterX());
    dst.setDotsPerMeterY(src.dotsPerMeterY());
    const UnpackTable table = MakeUnpackTable(src);
    const int w = src.width();
    ResizeRows(w, src.height(), 1, dst, [&src, &table, w](int y, uchar* row) {
        UnpackRow(table, src.constScanLine(y), row, w);
        return static_cast<const uchar*>(row);
    });
    return dst;
}

}  // namespace imaging
