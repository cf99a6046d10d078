#include "logic/density_kernel.h"

#include "imaging/pixel_access.h"

// The arithmetic form runs in SSE2 lanes where the machine has them (every x86-64);
// elsewhere every byte goes through the table.
#if defined(__SSE2__)
#include <emmintrin.h>
#define MIRABO_DENSITY_SSE2 1
#endif

#include <algorithm>
#include <cmath>

namespace copy {

double DensityFactor(int position)
{
    static constexpr double factors[] = {1.6, 1.4, 1.2, 1.0, 0.8, 0.7, 0.65, 0.6, 0.55, 0.5};
    if (position < -3 || position > 6) return 1.0;
    return factors[position + 3];
}

int64_t DensityBytesPerRow(int64_t width, int colorKind)
{
    switch (colorKind) {
    case kKindGrey4: case kKindColour4: return width / 2;
    case kKindGrey8: case kKindPalette8: return width;
    case kKindColour24: return width * 3;
    case kKindColour16: return width * 2;
    case kKindColour32: return width * 4;
    default: return 0;
    }
}

std::array<uint8_t, 256> DensityTable(int position, bool blackAndWhite)
{
    // The product is taken in extended precision, as the copier always computed it: 10 at
    // the factor 0.7 (a double a little below 0.7) gives 6, not 7.
    const long double f = DensityFactor(position);
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int v = static_cast<int>(b * f);
        if (position < 0 && v > 255) v = 255;
        if (blackAndWhite) v = v <= 128 ? 0 : 255;
        t[b] = static_cast<uint8_t>(v);
    }
    return t;
}

namespace {

// The table as arithmetic: v = ((b << shift) × mul) >> 16 in 16-bit lanes, saturated at
// 255, gives every entry of the table before its threshold. The multiplier is searched
// and checked against the table for all 256 bytes; without one the table is used.
struct Arithmetic {
    bool ok = false;
    int shift = 0;
    uint16_t mul = 0;
    bool threshold = false;  // 128 or less → 0, more → 255
};

Arithmetic ArithmeticOf(int position, bool blackAndWhite)
{
    const auto plain = DensityTable(position, false);
    const long double f = DensityFactor(position);
    for (int shift = 0; shift <= 2; ++shift) {
        const long double centre = std::floor(f * static_cast<long double>(1 << (16 - shift)));
        for (int d = -4; d <= 4; ++d) {
            const long double m = centre + d;
            if (m < 1 || m > 65535) continue;
            const auto mul = static_cast<uint16_t>(m);
            bool all = true;
            for (int b = 0; b < 256 && all; ++b)
                all = std::min((unsigned(b << shift) * mul) >> 16, 255u) == plain[size_t(b)];
            if (all) return {true, shift, mul, blackAndWhite};
        }
    }
    return {};
}

struct Plan {
    std::array<uint8_t, 256> table;
    Arithmetic arith;
    int64_t rowBytes;
    bool toOneBit;
};

#ifdef MIRABO_DENSITY_SSE2
// 16 bytes through the arithmetic form.
inline __m128i Scale16(__m128i x, const Arithmetic& a, __m128i mul, __m128i shift)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_mulhi_epu16(_mm_sll_epi16(_mm_unpacklo_epi8(x, zero), shift), mul);
    __m128i hi = _mm_mulhi_epu16(_mm_sll_epi16(_mm_unpackhi_epi8(x, zero), shift), mul);
    if (a.threshold) {
        const __m128i t = _mm_set1_epi16(128);
        return _mm_packs_epi16(_mm_cmpgt_epi16(lo, t), _mm_cmpgt_epi16(hi, t));  // 0 or 255
    }
    return _mm_packus_epi16(lo, hi);
}
#endif

void ScaleRow(const uchar* s, uchar* d, int64_t n, const Plan& p)
{
    int64_t i = 0;
#ifdef MIRABO_DENSITY_SSE2
    if (p.arith.ok) {
        const __m128i mul = _mm_set1_epi16(static_cast<short>(p.arith.mul));
        const __m128i shift = _mm_cvtsi32_si128(p.arith.shift);
        for (; i + 16 <= n; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                             Scale16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), p.arith, mul, shift));
    }
#endif
    for (; i < n; ++i) d[i] = p.table[s[i]];
}

// A grey row made two-level and packed eight pixels a byte, white as 1.
void GreyRowToBits(const uchar* s, uchar* d, int w, const Plan& p)
{
    int x = 0;
#ifdef MIRABO_DENSITY_SSE2
    if (p.arith.ok) {
        const __m128i mul = _mm_set1_epi16(static_cast<short>(p.arith.mul));
        const __m128i shift = _mm_cvtsi32_si128(p.arith.shift);
        for (; x + 16 <= w; x += 16) {
            const __m128i v = Scale16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)), p.arith, mul, shift);
            const int m = _mm_movemask_epi8(v);
            d[x >> 3] = imaging::kReversedBits[size_t(m & 0xff)];
            d[(x >> 3) + 1] = imaging::kReversedBits[size_t((m >> 8) & 0xff)];
        }
    }
#endif
    for (; x < w; ++x)
        if (p.table[s[x]] == 255) d[x >> 3] |= uchar(0x80 >> (x & 7));
}

// White in the one-bit result: every processed byte of the pixel came out 255 and, for
// a palette image, the colour it then names is white.
bool WhiteAfter(const QImage& src, const uchar* row, int x, int bpp, const Plan& p)
{
    if (src.format() == QImage::Format_Indexed8) {
        const uint8_t v = x < p.rowBytes ? p.table[row[x]] : row[x];
        return src.color(v) == qRgb(255, 255, 255) || (src.isGrayscale() && qGray(src.color(v)) == 255);
    }
    for (int c = 0; c < bpp; ++c) {
        const int64_t i = int64_t(x) * bpp + c;
        if ((i < p.rowBytes ? p.table[row[i]] : row[i]) != 255) return false;
    }
    return true;
}

void OneBitRows(const QImage& src, QImage& dst, const Plan& p, int y0, int y1)
{
    const int w = src.width();
    if (src.depth() == 1) {
        // Already two-level: the bits stay, in the 0 black / 1 white sense.
        const bool oneIsWhite = qGray(src.color(1)) > qGray(src.color(0));
        for (int y = y0; y < y1; ++y) {
            const uchar* s = src.constScanLine(y);
            uchar* d = dst.scanLine(y);
            for (qsizetype i = 0; i < dst.bytesPerLine(); ++i) d[i] = oneIsWhite ? s[i] : uchar(~s[i]);
        }
        return;
    }
    const int bpp = src.depth() / 8;
    for (int y = y0; y < y1; ++y) {
        const uchar* s = src.constScanLine(y);
        uchar* d = dst.scanLine(y);
        std::fill(d, d + dst.bytesPerLine(), uchar(0));
        if (src.format() == QImage::Format_Grayscale8 && p.rowBytes >= w) {
            GreyRowToBits(s, d, w, p);
        } else if (src.format() == QImage::Format_RGB888 && p.rowBytes >= int64_t(w) * 3) {
            for (int x = 0; x < w; ++x) {
                const uchar* px = s + 3 * x;
                if ((p.table[px[0]] & p.table[px[1]] & p.table[px[2]]) == 255) d[x >> 3] |= uchar(0x80 >> (x & 7));
            }
        } else {
            for (int x = 0; x < w; ++x)
                if (WhiteAfter(src, s, x, bpp, p)) d[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
}

void ScaledRows(const QImage& src, QImage& dst, const Plan& p, int y0, int y1)
{
    const qsizetype bpl = src.bytesPerLine();
    const int64_t n = std::min<int64_t>(p.rowBytes, bpl);
    for (int y = y0; y < y1; ++y) {
        const uchar* s = src.constScanLine(y);
        uchar* d = dst.scanLine(y);
        ScaleRow(s, d, n, p);
        std::copy(s + n, s + bpl, d + n);  // the filler bytes stay as they were
    }
}

QImage Target(const QImage& src, bool toOneBit)
{
    if (toOneBit) {
        QImage dst = imaging::NewImage(src.width(), src.height(), QImage::Format_Mono);
        if (dst.isNull()) return dst;
        dst.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        dst.setDotsPerMeterX(src.dotsPerMeterX());
        dst.setDotsPerMeterY(src.dotsPerMeterY());
        return dst;
    }
    QImage dst = imaging::NewImage(src.width(), src.height(), src.format());
    if (!dst.isNull()) imaging::CopyMetadata(src, dst);
    return dst;
}

}  // namespace

QImage AdjustDensity(const QImage& src, int colorKind, int position, bool blackAndWhite,
                     const std::function<bool(int)>& between)
{
    if (src.isNull()) return {};
    QImage dst = Target(src, blackAndWhite);
    if (dst.isNull()) return dst;
    const Plan plan{DensityTable(position, blackAndWhite), ArithmeticOf(position, blackAndWhite),
                    DensityBytesPerRow(src.width(), colorKind), blackAndWhite};
    const int h = src.height();
    // Bands of 32 MiB: a page runs near memory speed, a few milliseconds a band, and the
    // window is served and the abort seen between bands. Waking the pool costs more than
    // a small band's work, so an A4 page at 300 dpi is one band.
    const qsizetype bpl = std::max<qsizetype>(1, src.bytesPerLine());
    const int band = static_cast<int>(std::max<qsizetype>(64, (qsizetype(32) << 20) / bpl));
    const int grain = static_cast<int>(std::max<qsizetype>(8, (qsizetype(256) << 10) / bpl));
    for (int y = 0; y < h; y += band) {
        const int end = std::min(h, y + band);
        imaging::ParallelFor(end - y, grain, [&](int a, int b) {
            if (blackAndWhite)
                OneBitRows(src, dst, plan, y + a, y + b);
            else
                ScaledRows(src, dst, plan, y + a, y + b);
        });
        if (between && !between(end)) return {};
    }
    return dst;
}

bool LookChangesPixels(const CopyLook& look, bool blackAndWhite)
{
    return blackAndWhite ? look.tone != imaging::ToneMode::Text : look.background > 0;
}

QImage AdjustCopy(const QImage& src, int colorKind, int position, bool blackAndWhite, const CopyLook& look,
                  const std::function<bool(int)>& between)
{
    if (src.isNull() || !LookChangesPixels(look, blackAndWhite))
        return AdjustDensity(src, colorKind, position, blackAndWhite, between);
    if (blackAndWhite) {
        // Only a grey scan has tones to diffuse; a scan that is two-level already, or of
        // another kind, takes the threshold.
        if (src.format() != QImage::Format_Grayscale8) return AdjustDensity(src, colorKind, position, true, between);
        QImage out = imaging::Halftone(src, DensityTable(position, false), look.tone);
        if (between && !between(src.height())) return {};
        return out;
    }
    const QImage clean = imaging::RemoveBackground(src, look.background);
    if (clean.isNull()) return {};
    if (position == 0) {
        if (between && !between(src.height())) return {};
        return clean;
    }
    return AdjustDensity(clean, colorKind, position, false, between);
}

}  // namespace copy
