/*
 * Builds a page image from the raw frames of a scan and converts it to the mode asked for.
 * ImageFromFrames accepts one grey or RGB frame, or three frames with one colour each, and has
 * frameFits check the sizes before a row is read. Rows are copied one by one, since a frame and a
 * QImage may pad their lines differently. ToModeImage is a separate step that converts only when
 * the format differs. Both report failure as a null image, and ToModeImage passes a null input on
 * as null.
 */
#include "imaging/scan/scan_frame.h"

#include "imaging/pixel_access.h"

#include <algorithm>
#include <cstring>
#include <sane/sane.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging::sane {

namespace {

// The samples of one channel of a row as bytes (depth 8 or 16; 16 keeps the high byte).
inline uint8_t sampleAt(const uchar* row, int index, int depth)
{
    if (depth == 16) {
        uint16_t v;
        // A row may start at an odd address, so the two bytes are copied rather than read through
        // a uint16_t pointer. The low byte is cut off, not rounded: 0x12ff gives 0x12.
        std::memcpy(&v, row + 2 * index, 2);  // host byte order, as SANE sends it
        return uint8_t(v >> 8);
    }
    return row[index];
}

// The guard for the row loops below: once it holds, reading `lines` rows of `channels` samples per
// pixel stays within the data. Longer lines and surplus data are accepted.
bool frameFits(const Frame& f, int channels)
{
    if (f.pixelsPerLine <= 0 || f.lines <= 0 || f.bytesPerLine <= 0) return false;
    if (f.depth != 1 && f.depth != 8 && f.depth != 16) return false;
    // Rounded up to whole bytes: 2550 one-bit pixels need (2550 + 7) / 8 = 319 bytes. The 64-bit
    // type keeps large sizes from overflowing.
    const qint64 need = (qint64(f.pixelsPerLine) * channels * f.depth + 7) / 8;
    return f.bytesPerLine >= need && f.data.size() >= qint64(f.bytesPerLine) * f.lines;
}

QImage grayFromFrame(const Frame& f)
{
    if (!frameFits(f, 1)) return {};
    if (f.depth == 1) {
        QImage img(f.pixelsPerLine, f.lines, QImage::Format_Mono);
        if (img.isNull()) return {};
        // Index 0 is black and 1 white, the opposite of SANE's one-bit samples, hence the
        // inversion of each byte below.
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        // Counts only bytes that hold pixels, so the frame's line padding is not copied. At a
        // width of 10 that is 2 bytes, whose last 6 bits lie outside the image.
        const int bytes = (f.pixelsPerLine + 7) / 8;
        for (int y = 0; y < f.lines; ++y) {
            const auto* src = reinterpret_cast<const uchar*>(f.data.constData()) + qint64(y) * f.bytesPerLine;
            uchar* dst = img.scanLine(y);
            for (int i = 0; i < bytes; ++i) dst[i] = uchar(~src[i]);  // SANE's 1 is black
        }
        return img;
    }
    QImage img(f.pixelsPerLine, f.lines, QImage::Format_Grayscale8);
    if (img.isNull()) return {};
    for (int y = 0; y < f.lines; ++y) {
        const auto* src = reinterpret_cast<const uchar*>(f.data.constData()) + qint64(y) * f.bytesPerLine;
        uchar* dst = img.scanLine(y);
        if (f.depth == 8)
            std::memcpy(dst, src, size_t(f.pixelsPerLine));
        else
            for (int x = 0; x < f.pixelsPerLine; ++x) dst[x] = sampleAt(src, x, 16);
    }
    return img;
}

}  // namespace

QImage ImageFromFrames(const std::vector<Frame>& frames)
{
    if (frames.size() == 1) {
        const Frame& f = frames[0];
        if (f.format == SANE_FRAME_GRAY) return grayFromFrame(f);
        // One-bit colour is refused even where the sizes fit, because sampleAt reads whole bytes.
        if (f.format != SANE_FRAME_RGB || f.depth == 1 || !frameFits(f, 3)) return {};
        QImage img(f.pixelsPerLine, f.lines, QImage::Format_RGB888);
        if (img.isNull()) return {};
        for (int y = 0; y < f.lines; ++y) {
            const auto* src = reinterpret_cast<const uchar*>(f.data.constData()) + qint64(y) * f.bytesPerLine;
            uchar* dst = img.scanLine(y);
            // Frame and RGB888 both store red, green, blue in turn, so 8-bit rows are copied whole
            // and 16-bit ones sample by sample, three to a pixel.
            if (f.depth == 8)
                std::memcpy(dst, src, size_t(f.pixelsPerLine) * 3);
            else
                for (int x = 0; x < f.pixelsPerLine * 3; ++x) dst[x] = sampleAt(src, x, 16);
        }
        return img;
    }
    if (frames.size() != 3) return {};
    const Frame* channel[3] = {nullptr, nullptr, nullptr};
    // The frames may come in any order. A repeated colour is refused, so three accepted frames
    // fill all three slots and no pointer below is null.
    for (const Frame& f : frames) {
        const int c = f.format == SANE_FRAME_RED     ? 0
                      : f.format == SANE_FRAME_GREEN ? 1
                      : f.format == SANE_FRAME_BLUE  ? 2
                                                     : -1;
        if (c < 0 || channel[c] || f.depth == 1 || !frameFits(f, 1)) return {};
        channel[c] = &f;
    }
    const int w = channel[0]->pixelsPerLine;
    // Frames of unequal length are cut to the shortest: 100, 100 and 98 lines give 98 rows.
    // Unequal widths are refused.
    const int h = std::min({channel[0]->lines, channel[1]->lines, channel[2]->lines});
    if (channel[1]->pixelsPerLine != w || channel[2]->pixelsPerLine != w) return {};
    QImage img(w, h, QImage::Format_RGB888);
    if (img.isNull()) return {};
    for (int y = 0; y < h; ++y) {
        uchar* dst = img.scanLine(y);
        for (int c = 0; c < 3; ++c) {
            const Frame& f = *channel[c];
            const auto* src = reinterpret_cast<const uchar*>(f.data.constData()) + qint64(y) * f.bytesPerLine;
            // Interleaves the channels: green (c = 1) of pixel 2 goes to byte 7.
            for (int x = 0; x < w; ++x) dst[3 * x + c] = sampleAt(src, x, f.depth);
        }
    }
    return img;
}

namespace {

// A grey row made two-level, eight pixels a byte (white as 1), into a row of zeros. It
// runs on the scanner's thread between two pages of a stack, so sixteen pixels at a time
// where the machine has SSE2 lanes.
void thresholdRow(const uchar* src, uchar* dst, int w)
{
    int x = 0;
#if defined(__SSE2__)
    // SSE2 compares bytes only as signed numbers, so the top bit is flipped first: 128 becomes 0
    // and stays black, 129 becomes 1 and turns white, as in the plain loop below.
    const __m128i bias = _mm_set1_epi8(char(0x80)), zero = _mm_setzero_si128();
    for (; x + 16 <= w; x += 16) {
        // Above 128: v − 128 as a signed byte is above 0.
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), bias);
        // The mask has the first pixel in its lowest bit, while Format_Mono keeps the leftmost
        // pixel in the highest, so each half is reversed: a lone white first pixel, 0x01, becomes
        // 0x80.
        const int m = _mm_movemask_epi8(_mm_cmpgt_epi8(v, zero));
        dst[x >> 3] = kReversedBits[size_t(m & 0xff)];
        dst[(x >> 3) + 1] = kReversedBits[size_t((m >> 8) & 0xff)];
    }
#endif
    // Takes the pixels left over, or the whole row without SSE2. At a width of 20 these are pixels
    // 16 to 19, in the top bits of dst[2]. It only sets bits, so the row must be zero beforehand.
    for (; x < w; ++x)
        if (src[x] > 128) dst[x >> 3] |= uchar(0x80 >> (x & 7));
}

}  // namespace

QImage ToModeImage(const QImage& image, Mode mode)
{
    if (image.isNull()) return {};
    switch (mode) {
    case Mode::Color:
        return image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
    case Mode::Gray:
        return image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_Grayscale8);
    case Mode::LineArt: {
        // A one-bit image keeps its own pixels and colour table; the threshold applies to grey and
        // colour only.
        if (image.format() == QImage::Format_Mono) return image;
        const QImage gray =
            image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_Grayscale8);
        QImage mono(gray.width(), gray.height(), QImage::Format_Mono);
        if (mono.isNull()) return {};
        mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < gray.height(); ++y) {
            uchar* dst = mono.scanLine(y);
            // A new QImage has undefined contents, and thresholdRow relies on zeros for its
            // leftover pixels.
            std::memset(dst, 0, size_t(mono.bytesPerLine()));
            thresholdRow(gray.constScanLine(y), dst, gray.width());
        }
        return mono;
    }
    }
    return {};
}

}  // namespace imaging::sane
