// The smooth resize of byte images, and of one-bit images to grey.
#pragma GCC optimize("O3")

#include "imaging/images/image_buffers.h"
#include "imaging/kernels/kernel_rows.h"
#include "imaging/kernels/kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace imaging {

using namespace kernel;

namespace {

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
                sum = _mm256_add_epi32(
                    sum, _mm256_mullo_epi32(px, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + k))));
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

}  // namespace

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
