// Background removal: the paper's level measured on the page itself and lifted to white by
// one table pass, per channel.
#pragma GCC optimize("O3")

#include "imaging/copy_kernels.h"
#include "imaging/images/image_buffers.h"
#include "imaging/images/thread_pool.h"
#include "imaging/pixel_access.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace imaging {

namespace {

// A paper darker than this is no paper: a dark photograph or a black page stays as it is.
constexpr int kDarkestPaper = 128;

// The histograms of a page's channels from about 64 rows and every eighth pixel: some twenty
// thousands of samples, plenty for the paper's peak, counted on the calling thread in less
// time than waking the pool would take.
std::vector<std::array<uint64_t, 256>> Histograms(const QImage& page, int channels)
{
    const int w = page.width(), h = page.height();
    const int step = std::max(1, h / 64);
    std::vector<std::array<uint64_t, 256>> all(size_t(channels), std::array<uint64_t, 256>{});
    for (int y = 0; y < h; y += step) {
        const uchar* s = page.constScanLine(y);
        for (int x = 0; x < w; x += 8)
            for (int c = 0; c < channels; ++c) ++all[size_t(c)][s[x * channels + c]];
    }
    return all;
}

// The table of a lift as arithmetic: a byte above the knee becomes
// knee + ((byte − knee) · 256 · slope) / 65536, saturated at 255, a byte at or below it stays.
struct Lift {
    uint16_t knee = 255;
    uint16_t slope = 256;  // 256 for 1.0
};

uint8_t Lifted(int v, Lift l)
{
    if (v <= l.knee) return uint8_t(v);
    return uint8_t(std::min(255u, l.knee + ((unsigned(v - l.knee) << 8) * l.slope >> 16)));
}

// The lift of one paper at one strength (the identity: knee 255).
Lift LiftOf(Paper paper, int strength)
{
    if (strength < 1 || strength >= kBackgroundLevels || paper.level < kDarkestPaper) return {};
    // 弱 takes the paper's peak and its noise; 標準 and 強 reach further down, into the
    // shading of recycled paper and the show-through of the other side.
    static constexpr int kSpreads[] = {2, 3, 4};
    static constexpr int kOffsets[] = {0, 10, 25};
    const int lift = std::max(kDarkestPaper, paper.level - kSpreads[strength - 1] * paper.spread - kOffsets[strength - 1]);
    const int knee = lift / 2;
    // Rounded up, so that the lift point itself reaches 255.
    const int slope = ((255 - knee) * 256 + (lift - knee) - 1) / (lift - knee);
    return {uint16_t(knee), uint16_t(slope)};
}

constexpr int kPattern = 48;  // the lifts repeat every 48 bytes: three channels, sixteen bytes

// The lifts of the 48 bytes of a pattern, one 16-bit lane a byte.
struct Lanes {
    alignas(32) std::array<uint16_t, kPattern> knee{};
    alignas(32) std::array<uint16_t, kPattern> slope{};
};

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen bytes in 16-bit lanes: d = knee + (v − knee)⁺ · slope, less (knee − v)⁺, which
// gives v itself at or below the knee; the pack saturates at 255.
__attribute__((target("avx2"))) void LiftRowAvx2(const uchar* s, uchar* d, qsizetype n, const Lanes& l)
{
    __m256i knee[3], slope[3];
    for (int k = 0; k < 3; ++k) {
        knee[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(l.knee.data() + 16 * k));
        slope[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(l.slope.data() + 16 * k));
    }
    qsizetype i = 0;
    for (; i + kPattern <= n; i += kPattern)
        for (int k = 0; k < 3; ++k) {
            const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16 * k)));
            const __m256i above = _mm256_slli_epi16(_mm256_subs_epu16(v, knee[k]), 8);
            const __m256i up = _mm256_adds_epu16(knee[k], _mm256_mulhi_epu16(above, slope[k]));
            const __m256i out = _mm256_subs_epu16(up, _mm256_subs_epu16(knee[k], v));
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(out, out), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 16 * k), _mm256_castsi256_si128(packed));
        }
    for (; i < n; ++i) d[i] = Lifted(s[i], Lift{l.knee[size_t(i % kPattern)], l.slope[size_t(i % kPattern)]});
}
#endif

void LiftRow(const uchar* s, uchar* d, qsizetype n, const Lanes& l)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return LiftRowAvx2(s, d, n, l);
#endif
    for (qsizetype i = 0; i < n; ++i) d[i] = Lifted(s[i], Lift{l.knee[size_t(i % kPattern)], l.slope[size_t(i % kPattern)]});
}

}  // namespace

Paper PaperOf(const std::array<uint64_t, 256>& histogram)
{
    // Smoothed over five levels, so that the noise of a scan does not split the peak.
    std::array<uint64_t, 256> s{};
    for (int v = 0; v < 256; ++v)
        for (int k = std::max(0, v - 2); k <= std::min(255, v + 2); ++k) s[size_t(v)] += histogram[size_t(k)];
    const uint64_t highest = *std::max_element(s.begin(), s.end());
    if (highest == 0) return {};
    int level = 255;
    for (; level >= 0; --level) {
        const uint64_t here = s[size_t(level)];
        const bool peak = (level == 255 || here >= s[size_t(level + 1)]) && (level == 0 || here >= s[size_t(level - 1)]);
        if (peak && here * 4 >= highest) break;
    }
    // The smoothing makes a plateau of a narrow peak: the peak is its highest raw count.
    int top = level;
    for (int v = std::max(0, level - 4); v <= level; ++v)
        if (histogram[size_t(v)] > histogram[size_t(top)]) top = v;
    level = top;
    int below = level;
    while (below > 0 && s[size_t(below - 1)] * 2 > s[size_t(level)]) --below;
    return {level, std::clamp(level - below, 1, 16)};
}

std::array<uint8_t, 256> BackgroundTable(Paper paper, int strength)
{
    const Lift l = LiftOf(paper, strength);
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[size_t(v)] = Lifted(v, l);
    return t;
}

QImage RemoveBackground(const QImage& page, int strength)
{
    const auto f = page.format();
    const int channels = f == QImage::Format_Grayscale8 ? 1 : f == QImage::Format_RGB888 ? 3 : 0;
    if (page.isNull() || channels == 0 || strength < 1 || strength >= kBackgroundLevels) return page;
    Lanes lanes;
    const auto histograms = Histograms(page, channels);
    for (int c = 0; c < channels; ++c) {
        const Lift l = LiftOf(PaperOf(histograms[size_t(c)]), strength);
        for (int j = c; j < kPattern; j += channels) {
            lanes.knee[size_t(j)] = l.knee;
            lanes.slope[size_t(j)] = l.slope;
        }
    }
    QImage out = NewImage(page.width(), page.height(), f);
    if (out.isNull()) return out;
    CopyMetadata(page, out);
    // Row addresses from the start of the buffers: scanLine() checks for sharing every call.
    const uchar* const sbits = page.constBits();
    uchar* const dbits = out.bits();
    const qsizetype bpl = page.bytesPerLine();
    const qsizetype used = qsizetype(page.width()) * channels;
    const int grain = int(std::max<qsizetype>(1, (qsizetype(256) << 10) / std::max<qsizetype>(1, bpl)));
    ParallelFor(page.height(), grain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar* s = sbits + qsizetype(y) * bpl;
            uchar* d = dbits + qsizetype(y) * bpl;
            LiftRow(s, d, used, lanes);
            std::memcpy(d + used, s + used, size_t(bpl - used));  // the filler bytes as they were
        }
    });
    return out;
}

}  // namespace imaging
