// Background removal: the paper's level measured on the page itself and lifted to white by
// one table pass, per channel.
#pragma GCC optimize("O3")

#include "imaging/copy_kernels.h"

#include "imaging/images/image_buffers.h"
#include "imaging/images/thread_pool.h"
#include "imaging/pixel_access.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace imaging {

namespace {

// A paper darker than this is no paper: a dark photograph or a black page stays as it is.
constexpr int kDarkestPaper = 128;

// The histograms of a page's channels from every `step`-th row: a few hundred rows are
// plenty for the paper's peak and cost a fraction of the table pass.
std::vector<std::array<uint64_t, 256>> Histograms(const QImage& page, int channels)
{
    const int w = page.width(), h = page.height();
    const int step = std::max(1, h / 512);
    std::vector<std::array<uint64_t, 256>> all(size_t(channels), std::array<uint64_t, 256>{});
    std::mutex merge;
    const int sampled = (h + step - 1) / step;
    ParallelFor(sampled, 32, [&](int i0, int i1) {
        std::vector<std::array<uint32_t, 256>> part(size_t(channels), std::array<uint32_t, 256>{});
        for (int i = i0; i < i1; ++i) {
            const uchar* s = page.constScanLine(i * step);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) ++part[size_t(c)][s[x * channels + c]];
        }
        const std::lock_guard<std::mutex> lock(merge);
        for (int c = 0; c < channels; ++c)
            for (int v = 0; v < 256; ++v) all[size_t(c)][size_t(v)] += part[size_t(c)][size_t(v)];
    });
    return all;
}

void MapRows1(const QImage& src, uchar* dbits, qsizetype dbpl, const std::array<uint8_t, 256>& t, int y0, int y1)
{
    const int w = src.width();
    for (int y = y0; y < y1; ++y) {
        const uchar* __restrict s = src.constScanLine(y);
        uchar* __restrict d = dbits + qsizetype(y) * dbpl;
        for (int x = 0; x < w; ++x) d[x] = t[s[x]];
        std::copy(s + w, s + src.bytesPerLine(), d + w);
    }
}

void MapRows3(const QImage& src, uchar* dbits, qsizetype dbpl, const std::vector<std::array<uint8_t, 256>>& t, int y0,
              int y1)
{
    const int w = src.width();
    const uint8_t* r = t[0].data();
    const uint8_t* g = t[1].data();
    const uint8_t* b = t[2].data();
    for (int y = y0; y < y1; ++y) {
        const uchar* __restrict s = src.constScanLine(y);
        uchar* __restrict d = dbits + qsizetype(y) * dbpl;
        for (int x = 0; x < w; ++x) {
            d[3 * x] = r[s[3 * x]];
            d[3 * x + 1] = g[s[3 * x + 1]];
            d[3 * x + 2] = b[s[3 * x + 2]];
        }
        std::copy(s + 3 * w, s + src.bytesPerLine(), d + 3 * w);
    }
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
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[size_t(v)] = uint8_t(v);
    if (strength < 1 || strength >= kBackgroundLevels || paper.level < kDarkestPaper) return t;
    // 弱 takes the paper's peak and its noise; 標準 and 強 reach further down, into the
    // shading of recycled paper and the show-through of the other side.
    static constexpr int kSpreads[] = {2, 3, 4};
    static constexpr int kOffsets[] = {0, 10, 25};
    const int lift = std::max(kDarkestPaper, paper.level - kSpreads[strength - 1] * paper.spread - kOffsets[strength - 1]);
    const int knee = lift / 2;
    for (int v = knee + 1; v < 256; ++v)
        t[size_t(v)] = uint8_t(v >= lift ? 255 : knee + ((v - knee) * (255 - knee) + (lift - knee) / 2) / (lift - knee));
    return t;
}

QImage RemoveBackground(const QImage& page, int strength)
{
    const auto f = page.format();
    const int channels = f == QImage::Format_Grayscale8 ? 1 : f == QImage::Format_RGB888 ? 3 : 0;
    if (page.isNull() || channels == 0 || strength < 1 || strength >= kBackgroundLevels) return page;
    const auto histograms = Histograms(page, channels);
    std::vector<std::array<uint8_t, 256>> tables;
    for (const auto& h : histograms) tables.push_back(BackgroundTable(PaperOf(h), strength));
    QImage out = NewImage(page.width(), page.height(), f);
    if (out.isNull()) return out;
    CopyMetadata(page, out);
    uchar* const dbits = out.bits();
    const qsizetype dbpl = out.bytesPerLine();
    const int grain = int(std::max<qsizetype>(1, (qsizetype(256) << 10) / std::max<qsizetype>(1, page.bytesPerLine())));
    ParallelFor(page.height(), grain, [&](int y0, int y1) {
        if (channels == 1)
            MapRows1(page, dbits, dbpl, tables[0], y0, y1);
        else
            MapRows3(page, dbits, dbpl, tables, y0, y1);
    });
    return out;
}

}  // namespace imaging
