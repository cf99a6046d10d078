// The 3 × 3 filters: emboss, blur and outline. Each is a row function over the three
// source rows around an output row, run by one banded skeleton.
#pragma GCC optimize("O3")

#include "imaging/kernels/kernel_rows.h"
#include "imaging/kernels/kernels.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace imaging {

using namespace kernel;

namespace {

// Emboss of one row: out = 128 + below(x+1) − above(x−1).
ROW_CLONES void EmbossRow(const uchar* __restrict up, const uchar* __restrict down, uchar* __restrict d, qsizetype n,
                          int ch)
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

ROW_CLONES void VerticalBinomial(const uchar* __restrict a, const uchar* __restrict b, const uchar* __restrict c,
                                 uint16_t* __restrict v, qsizetype n)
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
    for (qsizetype i = ch; i < n - ch; ++i) d[i] = uchar((v[i - ch] + 2 * v[i] + v[i + ch] + 8) >> 4);
    for (qsizetype i = n - ch; i < n; ++i) d[i] = uchar((v[i - ch] + 3 * v[i] + 8) >> 4);
}

ROW_CLONES void VerticalSum(const uchar* __restrict a, const uchar* __restrict b, const uchar* __restrict c,
                            int16_t* __restrict v, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) v[i] = int16_t(a[i] + b[i] + c[i]);
}

ROW_CLONES void LaplaceRow(const int16_t* __restrict v, const uchar* __restrict b, uchar* __restrict d, qsizetype n,
                           int ch)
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

// The rows of one filter: `Row::Make(rows, scratch, out, n, ch)` writes the n bytes of
// an output row from the three source rows around it, with `scratch` a band's buffer of
// n `Row::Scratch` elements (none when Scratch is empty). `Row::kAhead` says whether the
// skeleton streams large results and prefetches the rows ahead; emboss, which writes
// each byte straight from two source rows, keeps the plain stores it was measured with.
struct EmbossRows {
    static constexpr bool kAhead = false;
    struct Scratch {};
    static void Make(const Rows3& r, Scratch*, uchar* d, qsizetype n, int ch) { EmbossRow(r.up, r.down, d, n, ch); }
};

struct BlurRows {
    static constexpr bool kAhead = true;
    using Scratch = uint16_t;
    static void Make(const Rows3& r, uint16_t* v, uchar* d, qsizetype n, int ch)
    {
        VerticalBinomial(r.up, r.mid, r.down, v, n);
        HorizontalBinomial(v, d, n, ch);
    }
};

struct OutlineRows {
    static constexpr bool kAhead = true;
    using Scratch = int16_t;
    static void Make(const Rows3& r, int16_t* v, uchar* d, qsizetype n, int ch)
    {
        VerticalSum(r.up, r.mid, r.down, v, n);
        LaplaceRow(v, r.mid, d, n, ch);
    }
};

// The banded skeleton of a 3 × 3 filter: the rows split over the pool in bands, each
// output row made by Row from the rows around it and the filler bytes carried over. With
// Row::kAhead, a large result is made row by row in a small buffer and streamed to the
// page, and the row read two rows later is asked for ahead.
template <typename Row>
QImage Filter3x3(const QImage& src)
{
    using Scratch = typename Row::Scratch;
    const int ch = KernelBytesPerPixel(src.format());
    if (src.isNull() || ch == 0) return {};
    QImage dst = SameShape(src);
    if (dst.isNull()) return {};
    const qsizetype n = qsizetype(src.width()) * ch;
    const qsizetype bpl = src.bytesPerLine();
    // Row addresses from the start of the buffer: scanLine() checks for sharing every call.
    uchar* const out = dst.bits();
    const qsizetype outBpl = dst.bytesPerLine();
    const bool stream = Row::kAhead && dst.sizeInBytes() >= kStreamBytes;
    ForRows(src.height(), bpl, [&](int y0, int y1) {
        std::vector<Scratch> v(std::is_empty_v<Scratch> ? 0 : static_cast<size_t>(n));
        std::vector<uchar> row(stream ? size_t(bpl) : 0);
        for (int y = y0; y < y1; ++y) {
            const Rows3 r = RowsAround(src, y);
            uchar* d = out + qsizetype(y) * outBpl;
            uchar* made = stream ? row.data() : d;
            if constexpr (Row::kAhead) PrefetchRow(src, y + 3, n);
            Row::Make(r, v.data(), made, n, ch);
            CopyFiller(r.mid, made, n, bpl);
            if (stream) StreamRow(d, made, bpl);
        }
        if (stream) StreamDone();
    });
    return dst;
}

}  // namespace

QImage Emboss(const QImage& src) { return Filter3x3<EmbossRows>(src); }

QImage Blur(const QImage& src) { return Filter3x3<BlurRows>(src); }

QImage Outline(const QImage& src) { return Filter3x3<OutlineRows>(src); }

}  // namespace imaging
