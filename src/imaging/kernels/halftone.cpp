// Two-level pages from grey: the fixed threshold, error diffusion and the two mixed by block.
//
// The diffusion is Floyd–Steinberg on a serpentine path (even rows left to right, odd rows
// right to left), in integers of 1/16 grey level so that every error is passed on whole.
// Its threshold is modulated by a small fixed pattern of noise: plain Floyd–Steinberg
// strings its dots into worms in near-white and near-black areas, and the modulation breaks
// them up without changing a flat area's mean.
//
// Error diffusion is sequential along the page, so the page is cut into bands of rows that
// run in parallel. A band that started with no error would print its first rows too light
// in highlights (a dot needs many pixels' error to appear) and leave a line at each seam;
// every band therefore first diffuses the rows just above it, without writing them, so that
// it starts with an error state like the one the band above hands down. The first band
// warms up on the page's first rows mirrored, so that the top of the page has no such line
// either.
#pragma GCC optimize("O3")

#include "imaging/copy_kernels.h"
#include "imaging/images/image_buffers.h"
#include "imaging/images/thread_pool.h"
#include "imaging/pixel_access.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging {

namespace {

constexpr int kBandRows = 8 * kToneBlock;  // the rows a band writes
constexpr int kWarmRows = 2 * kToneBlock;  // the rows above it that it diffuses first
constexpr int kOne = 16;                   // one grey level in the diffusion's units
constexpr int kMid = 128 * kOne;

// The threshold's noise: a fixed pseudo-random pattern, ±kNoise/2 levels, the same for
// every run so that a copy is repeatable.
constexpr int kNoiseSide = 64;
constexpr int kNoise = 40;

struct NoiseTable {
    std::array<int16_t, kNoiseSide * kNoiseSide> t{};
    NoiseTable()
    {
        uint32_t s = 0x9E3779B9u;
        for (auto& v : t) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            v = int16_t(kMid + int(s % (kNoise * kOne + 1)) - kNoise * kOne / 2);
        }
    }
};

const NoiseTable& Noise()
{
    static const NoiseTable table;
    return table;
}

// The white pixels of a row (0 or 255 a byte) packed eight a byte, first pixel in bit 7;
// the bits and bytes past the row's end are 0.
void PackRow(const uint8_t* white, uchar* d, int w, qsizetype bpl)
{
    std::fill(d + (w + 7) / 8, d + bpl, uchar(0));
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= w; x += 16) {
        const int m = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(white + x)));
        d[x >> 3] = kReversedBits[size_t(m & 0xff)];
        d[(x >> 3) + 1] = kReversedBits[size_t((m >> 8) & 0xff)];
    }
#endif
    for (; x < w; x += 8) {
        uchar b = 0;
        for (int k = 0; k < 8 && x + k < w; ++k)
            if (white[x + k]) b |= uchar(0x80 >> k);
        d[x >> 3] = b;
    }
}

// One row of the band's work: the levelled grey row, the blocks that are tone (all for
// Photo), the errors handed down to this row (`cur`, index x + 1) and to the next (`next`,
// cleared here). Text pixels take the threshold and pass no error on.
struct RowContext {
    int w;
    const int16_t* noise;  // this row's kNoiseSide thresholds
    const uint8_t* tone;   // per block of the row, nonzero for tone; null: all tone
};

template <bool LeftToRight, bool AllTone>
void DiffuseRow(const uint8_t* a, int32_t* __restrict cur, int32_t* __restrict next, uint8_t* white,
                const RowContext& c)
{
    const int w = c.w;
    std::fill(next, next + w + 2, 0);
    int32_t carry = 0;
    for (int i = 0; i < w; ++i) {
        const int x = LeftToRight ? i : w - 1 - i;
        if (!AllTone && !c.tone[x / kToneBlock]) {
            white[x] = a[x] > 128 ? 255 : 0;
            carry = 0;
            continue;
        }
        const int32_t v = int32_t(a[x]) * kOne + cur[x + 1] + carry;
        const bool on = v >= c.noise[x & (kNoiseSide - 1)];
        white[x] = on ? 255 : 0;
        const int32_t e = v - (on ? 255 * kOne : 0);
        const int32_t e7 = (e * 7) >> 4, e3 = (e * 3) >> 4, e5 = (e * 5) >> 4;
        carry = e7;
        constexpr int back = LeftToRight ? -1 : 1;  // the pixel below, behind the path
        next[x + 1 + back] += e3;
        next[x + 1] += e5;
        next[x + 1 - back] += e - e7 - e3 - e5;
    }
}

// Mixed: which blocks of a strip of kToneBlock rows are tone, from the levelled rows.
void ClassifyStrip(const std::vector<const uint8_t*>& rows, int w, uint8_t* tone)
{
    const int blocks = (w + kToneBlock - 1) / kToneBlock;
    for (int b = 0; b < blocks; ++b) {
        const int x0 = b * kToneBlock, x1 = std::min(w, x0 + kToneBlock);
        int lo = 255, hi = 0, sum = 0;
        for (const uint8_t* r : rows)
            for (int x = x0; x < x1; ++x) {
                lo = std::min<int>(lo, r[x]);
                hi = std::max<int>(hi, r[x]);
                sum += r[x];
            }
        const int count = (x1 - x0) * int(rows.size());
        tone[b] = IsToneBlock(lo, hi, (sum + count / 2) / count) ? 1 : 0;
    }
}

// The rows y0..y1 of the page, after their warm-up.
void DiffuseBand(const QImage& grey, uchar* obits, qsizetype obpl, const std::array<uint8_t, 256>& levels,
                 ToneMode mode, int y0, int y1)
{
    const int w = grey.width(), h = grey.height();
    const bool mixed = mode == ToneMode::Mixed;
    const int blocks = (w + kToneBlock - 1) / kToneBlock;
    // The page's row for a row of the band's path: above the page, the first rows mirrored.
    auto pageRow = [h](int y) { return std::min(y < 0 ? -y : y, h - 1); };
    const int first = y0 == 0 ? -std::min(kWarmRows, h - 1) : std::max(0, y0 - kWarmRows);
    // A strip of kToneBlock rows is levelled (and classified) at a time.
    std::vector<uint8_t> levelled(size_t(kToneBlock) * size_t(w));
    std::vector<uint8_t> tone(size_t(blocks), 1);
    std::vector<int32_t> e0(size_t(w) + 2, 0), e1(size_t(w) + 2, 0);
    std::vector<uint8_t> white(static_cast<size_t>(w));
    int32_t* cur = e0.data();
    int32_t* next = e1.data();
    const auto& noise = Noise().t;
    for (int s = first; s < y1; s += kToneBlock) {
        const int n = std::min(kToneBlock, y1 - s);
        std::vector<const uint8_t*> rows(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            const uchar* src = grey.constScanLine(pageRow(s + k));
            uint8_t* d = levelled.data() + size_t(k) * size_t(w);
            for (int x = 0; x < w; ++x) d[x] = levels[src[x]];
            rows[size_t(k)] = d;
        }
        if (mixed) ClassifyStrip(rows, w, tone.data());
        for (int k = 0; k < n; ++k) {
            const int y = s + k;
            const RowContext c{w, noise.data() + size_t((y & (kNoiseSide - 1)) + kNoiseSide) % kNoiseSide * kNoiseSide,
                               tone.data()};
            const bool ltr = (y & 1) == 0;
            if (mixed)
                ltr ? DiffuseRow<true, false>(rows[size_t(k)], cur, next, white.data(), c)
                    : DiffuseRow<false, false>(rows[size_t(k)], cur, next, white.data(), c);
            else
                ltr ? DiffuseRow<true, true>(rows[size_t(k)], cur, next, white.data(), c)
                    : DiffuseRow<false, true>(rows[size_t(k)], cur, next, white.data(), c);
            std::swap(cur, next);
            if (y >= y0) PackRow(white.data(), obits + qsizetype(y) * obpl, w, obpl);
        }
    }
}

void ThresholdRows(const QImage& grey, uchar* obits, qsizetype obpl, const std::array<uint8_t, 256>& levels, int y0,
                   int y1)
{
    const int w = grey.width();
    std::vector<uint8_t> white(static_cast<size_t>(w));
    for (int y = y0; y < y1; ++y) {
        const uchar* s = grey.constScanLine(y);
        for (int x = 0; x < w; ++x) white[size_t(x)] = levels[s[x]] > 128 ? 255 : 0;
        PackRow(white.data(), obits + qsizetype(y) * obpl, w, obpl);
    }
}

}  // namespace

bool IsToneBlock(int darkest, int lightest, int mean)
{
    // A block is tone when it has no sharp edge (a stroke of text on paper spans most of the
    // range; the soft shading of a photograph does not) and its mean is neither paper nor
    // solid ink: white paper and black fills stay clean, without stray dots.
    return lightest - darkest < 96 && mean >= 32 && mean <= 224;
}

QImage Halftone(const QImage& grey, const std::array<uint8_t, 256>& levels, ToneMode mode)
{
    if (grey.isNull() || (grey.format() != QImage::Format_Grayscale8 && grey.format() != QImage::Format_Indexed8))
        return {};
    QImage out = NewImage(grey.width(), grey.height(), QImage::Format_Mono);
    if (out.isNull()) return out;
    out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    out.setDotsPerMeterX(grey.dotsPerMeterX());
    out.setDotsPerMeterY(grey.dotsPerMeterY());
    const int h = grey.height();
    // Row addresses from the start of the buffer: bits() checks for sharing every call.
    uchar* const obits = out.bits();
    const qsizetype obpl = out.bytesPerLine();
    if (mode == ToneMode::Text) {
        ParallelFor(h, 64, [&](int y0, int y1) { ThresholdRows(grey, obits, obpl, levels, y0, y1); });
        return out;
    }
    const int bands = (h + kBandRows - 1) / kBandRows;
    ParallelFor(bands, 1, [&](int b0, int b1) {
        for (int b = b0; b < b1; ++b) DiffuseBand(grey, obits, obpl, levels, mode, b * kBandRows, std::min(h, (b + 1) * kBandRows));
    });
    return out;
}

}  // namespace imaging
