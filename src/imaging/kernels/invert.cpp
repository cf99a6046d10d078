// The negative, into a new image and in place.
#pragma GCC optimize("O3")

#include "imaging/kernels/kernel_rows.h"
#include "imaging/kernels/kernels.h"

namespace imaging {

using namespace kernel;

namespace {

// Flipping a byte is 255 minus its value, so 200 becomes 55; in a one-bit row it flips eight
// pixels at once.
ROW_CLONES void InvertBytes(const uchar* __restrict s, uchar* __restrict d, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) d[i] = uchar(~s[i]);
}

// Flips the three colour bytes and keeps the top one, which holds any alpha: 0x80102030 becomes
// 0x80EFDFCF.
ROW_CLONES void InvertWords(const uint32_t* __restrict s, uint32_t* __restrict d, int n)
{
    for (int i = 0; i < n; ++i) d[i] = s[i] ^ 0x00FFFFFFu;
}

ROW_CLONES void InvertInPlaceBytes(uchar* d, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) d[i] = uchar(~d[i]);
}

ROW_CLONES void InvertInPlaceWords(uint32_t* d, int n)
{
    for (int i = 0; i < n; ++i) d[i] ^= 0x00FFFFFFu;
}

}  // namespace

// A null result sends ImgKitColorReverse to Qt's own inversion. Indexed8 would have its indexes
// flipped here, so that caller negates the palette instead.
QImage Inverted(const QImage& src)
{
    const auto f = src.format();
    const bool mono = f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
    const int ch = KernelBytesPerPixel(f);
    if (src.isNull() || (!mono && ch != 1 && ch != 3 && ch != 4)) return {};
    // Premultiplied colour may not exceed its alpha: with alpha 0x40, a colour of 0x10 would flip
    // to 0xEF.
    if (f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGBA8888_Premultiplied) return {};
    QImage dst = SameShape(src);
    if (dst.isNull()) return {};
    const qsizetype bpl = src.bytesPerLine();
    // Bytes that hold pixels: a one-bit row 10 wide takes (10 + 7) / 8 = 2, an RGB888 row 30.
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
            // The padding after the pixels is copied, not inverted.
            CopyFiller(s, d, used, bpl);
        }
    });
    return dst;
}

// Returns false before changing a pixel, so the caller can still take the copying path.
bool InvertInPlace(QImage& image)
{
    const auto f = image.format();
    const bool mono = f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
    const int ch = KernelBytesPerPixel(f);
    if (image.isNull() || f == QImage::Format_Indexed8 || (!mono && ch == 0)) return false;
    if (f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGBA8888_Premultiplied) return false;
    // bits() detaches a shared image, which would cost a copy, so ImgKitColorReverse checks
    // isDetached() first. Taking the address once here also keeps the detach out of the row
    // callbacks.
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

}  // namespace imaging
