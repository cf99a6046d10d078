/*
 * AdjustDensity creates a target image, turns the density position into a 256-entry byte table and
 * sends the source through it band by band, leaving the source unchanged. The result keeps the
 * source's format or, for black and white, becomes a one-bit image. The colour kind decides how
 * many bytes of a row count as processed, whatever the image's real row length is. A null result
 * means either that the target could not be made or that the callback stopped the work.
 */
#include "copy/density_kernel.h"

#include "imaging/image_buffers.h"
#include "imaging/image_store.h"
#include "imaging/kernels.h"
#include "imaging/thread_pool.h"

#include <algorithm>

namespace copy {

// Positions -3 to 6 map to entries 0 to 9, so position 0 gives 1.0; factors above 1 brighten and
// those below darken. A position outside the range changes nothing.
double DensityFactor(int position)
{
    static constexpr double factors[] = {1.6, 1.4, 1.2, 1.0, 0.8, 0.7, 0.65, 0.6, 0.55, 0.5};
    if (position < -3 || position > 6) return 1.0;
    return factors[position + 3];
}

// An unknown kind gives 0, so no byte counts as processed.
int64_t DensityBytesPerRow(int64_t width, int colorKind)
{
    switch (colorKind) {
    case 1: case 2: return width / 2;
    case 3: case 4: return width;
    case 5: return width * 3;
    case 6: return width * 2;
    case 7: return width * 4;
    default: return 0;
    }
}

std::array<uint8_t, 256> DensityTable(int position, bool blackAndWhite)
{
    const double f = DensityFactor(position);
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int v = static_cast<int>(b * f);
        // Only negative positions have factors above 1. Without the limit, 200 at 1.6 would be 320
        // and wrap to 64 in a byte.
        if (position < 0 && v > 255) v = 255;
        // The threshold applies after the scaling: a byte of 180 is white at position 0, but at
        // position 2 it falls to about 126 and turns black.
        if (blackAndWhite) v = v <= 128 ? 0 : 255;
        t[b] = static_cast<uint8_t>(v);
    }
    return t;
}

namespace {

// White in the one-bit result: every processed byte of the pixel came out 255 and, for
// a palette image, the colour it then names is white.
bool whiteAfter(const QImage& src, const uchar* row, int x, int bpp, const std::array<uint8_t, 256>& t,
                int64_t rowBytes)
{
    // For a palette image the table changes the index, not the colour, so the colour is looked up
    // afterwards.
    if (src.format() == QImage::Format_Indexed8) {
        const uint8_t v = x < rowBytes ? t[row[x]] : row[x];
        return src.color(v) == qRgb(255, 255, 255) || (src.isGrayscale() && qGray(src.color(v)) == 255);
    }
    for (int c = 0; c < bpp; ++c) {
        // The limit counts bytes, not pixels: in a row of 300 three-byte pixels with rowBytes 300,
        // pixels 0 to 99 go through the table and the others are tested raw.
        const int64_t i = int64_t(x) * bpp + c;
        const uint8_t v = i < rowBytes ? t[row[i]] : row[i];
        if (v != 255) return false;
    }
    return true;
}

}  // namespace

// Writes only rows y0 up to but not including y1, so separate bands can run at the same time. dst
// must not share its data with another QImage then, as scanLine would detach it.
void DensityBand(const QImage& src, QImage& dst, const std::array<uint8_t, 256>& table,
                 int64_t rowBytes, bool toOneBit, int y0, int y1)
{
    const int w = src.width();
    const qsizetype stride = src.bytesPerLine();
    if (!toOneBit) {
        // The colour kind can ask for more bytes than the row has, such as three a pixel on an
        // 8-bit image.
        const qsizetype n = std::min<qsizetype>(rowBytes, stride);
        imaging::ApplyLutRows(table.data(), src.constScanLine(y0), stride, dst.scanLine(y0),
                              dst.bytesPerLine(), n, y1 - y0, stride);
        return;
    }
    if (src.depth() == 1) {
        // Already two-level: the bits stay as they are, in the 0 black / 1 white sense.
        const bool oneIsWhite = src.color(1) == qRgb(255, 255, 255) || qGray(src.color(1)) > qGray(src.color(0));
        for (int y = y0; y < y1; ++y) {
            const uchar* s = src.constScanLine(y);
            uchar* d = dst.scanLine(y);
            for (qsizetype i = 0; i < dst.bytesPerLine(); ++i) d[i] = oneIsWhite ? s[i] : uchar(~s[i]);
        }
        return;
    }
    const int bpp = src.depth() / 8;
    const bool grey = src.format() == QImage::Format_Grayscale8;
    for (int y = y0; y < y1; ++y) {
        const uchar* s = src.constScanLine(y);
        uchar* d = dst.scanLine(y);
        // The loops that test single pixels only set bits for white, so black relies on this
        // clearing.
        std::fill(d, d + dst.bytesPerLine(), uchar(0));
        if (grey && rowBytes >= w) {
            // The common case: a grey scan of a black-and-white copy, eight pixels a byte.
            int x = 0;
            for (; x + 8 <= w; x += 8) {
                uchar bits = 0;
                // The shift relies on a black-and-white table, whose entries are 0 or 255. The
                // leftmost pixel takes the top bit: white at the first and last of eight gives
                // 0x81.
                for (int k = 0; k < 8; ++k) bits |= uchar((table[s[x + k]] >> 7) << (7 - k));
                d[x >> 3] = bits;
            }
            for (; x < w; ++x)
                if (table[s[x]] == 255) d[x >> 3] |= uchar(0x80 >> (x & 7));
            continue;
        }
        for (int x = 0; x < w; ++x)
            if (whiteAfter(src, s, x, bpp, table, rowBytes)) d[x >> 3] |= uchar(0x80 >> (x & 7));
    }
}

QImage DensityTarget(const QImage& src, bool toOneBit)
{
    if (toOneBit) {
        QImage dst = imaging::NewImage(src.width(), src.height(), QImage::Format_Mono);
        if (dst.isNull()) return dst;
        // DensityBand writes 1 for white, so swapping these two entries would show the negative.
        dst.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        dst.setDotsPerMeterX(src.dotsPerMeterX());
        dst.setDotsPerMeterY(src.dotsPerMeterY());
        return dst;
    }
    QImage dst = imaging::NewImage(src.width(), src.height(), src.format());
    if (!dst.isNull()) imaging::CopyMetadata(src, dst);
    return dst;
}

QImage AdjustDensity(const QImage& src, int colorKind, int position, bool blackAndWhite,
                     const std::function<bool(int)>& between)
{
    QImage dst = DensityTarget(src, blackAndWhite);
    if (dst.isNull()) return dst;
    const auto table = DensityTable(position, blackAndWhite);
    const int64_t rowBytes = DensityBytesPerRow(src.width(), colorKind);
    const int h = src.height();
    // Bands of about 1 MiB, so that the window is served between them.
    const int band = std::max(16, static_cast<int>((int64_t(1) << 20) / std::max<qsizetype>(1, src.bytesPerLine())));
    // At 7440 bytes a row a band is 140 rows; very long rows still get 16.
    for (int y = 0; y < h; y += band) {
        const int end = std::min(h, y + band);
        if (blackAndWhite)
            imaging::ParallelFor(end - y, 8, [&](int a, int b) {
                // a and b count from the start of the band, hence the added y.
                DensityBand(src, dst, table, rowBytes, true, y + a, y + b);
            });
        else
            DensityBand(src, dst, table, rowBytes, false, y, end);  // the table kernel uses the pool itself
        // The callback gets the number of rows finished. It is asked after the last band too, and
        // a false there still discards the complete image.
        if (between && !between(end)) return {};
    }
    return dst;
}

}  // namespace copy
