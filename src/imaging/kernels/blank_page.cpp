/*
 * Decides whether a scanned page is blank by counting its dark pixels inside a margin.
 * ImgKitBlankPage looks up the handle's image, CountInk brings it to a format the row counter can
 * read and splits the rows over threads, and IsBlank compares the dark share with the limit. The
 * palette lookups are worked out once before the split and only read by the threads, whose sole
 * shared result is an atomic sum.
 */
#include "imaging/kernels/blank_page.h"

#include "imaging/images/image_store.h"
#include "imaging/imgkit.h"
#include "imaging/pixel_access.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

namespace imaging {

namespace {

constexpr int kHalf = 128;

// The grey of an RGB triple, weighted as the eye sees it (77 + 150 + 29 = 256).
inline int Luma(int r, int g, int b) { return (r * 77 + g * 150 + b * 29) >> 8; }

// Counts the dark pixels from x0 up to but not including x1. Formats without a case of their own
// are read as 32-bit pixels, so the caller must have converted everything else.
qint64 CountRow(const QImage& image, const uchar* row, int x0, int x1, const std::array<uint8_t, 256>& darkIndex,
                bool oneBitInkIsSet)
{
    qint64 dark = 0;
    switch (image.format()) {
    case QImage::Format_Mono: {
        for (int x = x0; x < x1;) {
            // Whole bytes are taken only where all eight pixels lie in range: for 3 to 21, pixels
            // 3–7 go singly, 8–15 as a byte, 16–20 singly.
            if ((x & 7) == 0 && x + 8 <= x1) {
                const uint8_t b = row[x >> 3];
                // The cast cuts ~b, which is promoted to int, back to its eight bits.
                dark += std::popcount(uint8_t(oneBitInkIsSet ? b : ~b));
                x += 8;
                continue;
            }
            const bool bit = row[x >> 3] & (0x80 >> (x & 7));
            dark += bit == oneBitInkIsSet;
            ++x;
        }
        break;
    }
    case QImage::Format_Grayscale8: {
        // Below half grey is a clear top bit: eight pixels are counted in one word.
        static_assert(kHalf == 128);
        int x = x0;
        for (; x + 8 <= x1; x += 8) {
            uint64_t word;
            // Copied rather than read through a pointer, since x0 may leave the address unaligned.
            std::memcpy(&word, row + x, sizeof word);
            // A grey of 127 leaves its top bit set after the inversion, 128 does not. Byte order
            // does not matter to the count.
            dark += std::popcount(~word & 0x8080808080808080ull);
        }
        for (; x < x1; ++x) dark += row[x] < kHalf;
        break;
    }
    case QImage::Format_Indexed8:
        for (int x = x0; x < x1; ++x) dark += darkIndex[row[x]];
        break;
    case QImage::Format_RGB888:
        for (int x = x0; x < x1; ++x) {
            const uchar* p = row + 3 * x;
            dark += Luma(p[0], p[1], p[2]) < kHalf;
        }
        break;
    default:  // 32-bit pixels (the formats CountInk lets through)
        for (int x = x0; x < x1; ++x) {
            const QRgb p = reinterpret_cast<const QRgb*>(row)[x];
            dark += Luma(qRed(p), qGreen(p), qBlue(p)) < kHalf;
        }
        break;
    }
    return dark;
}

}  // namespace

InkCount CountInk(const QImage& input, int marginPx)
{
    InkCount ink;
    if (input.isNull()) return ink;
    QImage image = input;
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8:
    case QImage::Format_RGB888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        break;
    case QImage::Format_MonoLSB:
        // CountRow expects the first pixel in a byte's top bit.
        image = input.convertToFormat(QImage::Format_Mono);
        break;
    default:
        image = input.convertToFormat(QImage::Format_RGB32);
        break;
    }
    const int m = std::max(0, marginPx);
    // A margin too wide gives an empty range, not a negative one: width 100 with margin 60 gives
    // x0 = x1 = 60.
    const int x0 = std::min(m, image.width()), x1 = std::max(x0, image.width() - m);
    const int y0 = std::min(m, image.height()), y1 = std::max(y0, image.height() - m);
    ink.total = qint64(x1 - x0) * (y1 - y0);
    if (ink.total == 0) return ink;
    // Indices beyond the palette's end stay 0 and count as light.
    std::array<uint8_t, 256> darkIndex{};
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < int(table.size()) && i < 256; ++i)
        darkIndex[size_t(i)] = Luma(qRed(table[i]), qGreen(table[i]), qBlue(table[i])) < kHalf;
    // A one-bit page's ink is the set bit when its palette's entry 1 is the dark one.
    const bool oneBitInkIsSet = table.size() < 2 || darkIndex[1];
    std::atomic<qint64> dark{0};
    const int rows = y1 - y0;
    const int grain = std::max(1, int((qint64(64) << 10) / std::max<qint64>(image.bytesPerLine(), 1)));
    ParallelFor(rows, grain, [&](int r0, int r1) {
        // Summed locally, so that the threads touch the shared counter once a call, not once a
        // row.
        qint64 part = 0;
        for (int y = y0 + r0; y < y0 + r1; ++y) part += CountRow(image, image.constScanLine(y), x0, x1, darkIndex, oneBitInkIsSet);
        dark += part;
    });
    ink.dark = dark;
    return ink;
}

// With nothing inside the margin the page is not called blank. Of a million pixels, 400 dark ones
// pass as blank and 600 do not.
bool IsBlank(const InkCount& ink) { return ink.total > 0 && double(ink.dark) < kBlankInkShare * double(ink.total); }

}  // namespace imaging

int ImgKitBlankPage(ImgHandle image, int marginPx)
{
    const auto img = imaging::Get(image);
    // -1 keeps a missing image apart from 0, a page with ink.
    if (!img || img->isNull()) return -1;
    return imaging::IsBlank(imaging::CountInk(*img, marginPx)) ? 1 : 0;
}
