/*
 * Turns BMP and JPEG bytes into QImages of a few fixed formats, and writes QImages out as either
 * file type. Loading reads the whole file, picks the format from its first bytes, checks by hand
 * that the data is complete, lets Qt decode and then normalises the pixel format; a null image
 * from a step ends the chain. Saving first converts to a layout the file type can hold, then
 * writes through a QSaveFile, so the old file stays in place until the commit. BMP bytes are laid
 * out here, while JPEG encoding is left to QImageWriter.
 */
#include "imaging/image_files.h"

#include "imaging/image_buffers.h"
#include "imaging/thread_pool.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <vector>

namespace imaging {

namespace {

// Enough for a 64 Mi pixel page decoded in 32 bits, with room to spare.
constexpr int kReaderAllocationLimitMiB = 512;
// No valid file of an accepted page comes near this.
constexpr qint64 kMaxFileBytes = qint64(1) << 30;

// Built byte by byte, so neither the alignment of `p` nor the host's byte order matters. The casts
// come before the shifts because a top byte of 0x80 or more would not fit a signed int.
uint32_t Le32(const uchar* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uchar* p) { return uint16_t(p[0] | p[1] << 8); }

void Put32(uchar* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uchar(v >> (8 * i));
}
void Put16(uchar* p, uint16_t v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}

// The size test comes first, so an empty array is never indexed.
bool IsBmp(const QByteArray& b) { return b.size() >= 2 && b[0] == 'B' && b[1] == 'M'; }
bool IsJpeg(const QByteArray& b)
{
    return b.size() >= 3 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8 && uchar(b[2]) == 0xFF;
}

// Checks a BMP header: a size within the limit and, for uncompressed pixel data, all of
// it present in the file.
bool BmpHeaderOk(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    // 14 bytes of file header plus the 12-byte form of the info header; this covers the reads up
    // to p + 25. The longer form needs 54 bytes and is tested for them separately.
    if (n < 26) return false;
    const uint32_t offBits = Le32(p + 10);
    const uint32_t dib = Le32(p + 14);
    qint64 w = 0, h = 0;
    int bpp = 0;
    uint32_t compression = 0;
    if (dib == 12) {
        w = Le16(p + 18);
        h = Le16(p + 20);
        bpp = Le16(p + 24);
    } else if (dib >= 40 && n >= 14 + 40) {
        w = int32_t(Le32(p + 18));
        h = int32_t(Le32(p + 22));
        bpp = Le16(p + 28);
        compression = Le32(p + 30);
    } else {
        return false;
    }
    // A negative height marks rows stored from the top down. In 64 bits even the lowest int32
    // value can be negated, and SizeAllowed then refuses it. A negative width is not turned round
    // and is refused as well.
    if (h < 0) h = -h;
    if (!SizeAllowed(w, h)) return false;
    if (compression == 0 || compression == 3) {
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
        // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8
        // words, 32 bytes. With 20 rows and an offset of 54 the file must hold at least 694 bytes.
        // The offset is widened before the sum so that a huge value cannot wrap round and pass.
        const qint64 stride = ((w * bpp + 31) / 32) * 4;
        if (qint64(offBits) + stride * h > n) return false;
    }
    return true;
}

// A JPEG whose data was cut short has no end-of-image marker; the marker cannot occur
// inside entropy-coded data, so a look at the file's last bytes finds it (a little
// trailing padding after it is allowed).
bool JpegComplete(const QByteArray& bytes)
{
    // The search starts at the last byte pair and goes back at most 1024 bytes, so up to 1022
    // bytes may follow the marker. The lower bound of 2 keeps it off the start marker.
    const qsizetype from = std::max<qsizetype>(2, bytes.size() - 1024);
    for (qsizetype i = bytes.size() - 2; i >= from; --i)
        if (uchar(bytes[i]) == 0xFF && uchar(bytes[i + 1]) == 0xD9) return true;
    return false;
}

bool Commit(QSaveFile& file, bool ok)
{
    if (!ok) {
        // After cancelWriting, commit discards the temporary file and leaves the file at the
        // target path as it was.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

}  // namespace

QImage Normalized(QImage image)
{
    if (image.isNull()) return image;
    switch (image.format()) {
    case QImage::Format_Mono:
        return image.isGrayscale() ? image : image.convertToFormat(QImage::Format_RGB888);
    case QImage::Format_MonoLSB:
        return image.isGrayscale() ? image.convertToFormat(QImage::Format_Mono)
                                   : image.convertToFormat(QImage::Format_RGB888);
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB888:
        return image;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale16:
        // For an indexed image isGrayscale asks that entry i be grey level i. Only then do the
        // indexes equal the levels; a grey palette in another order goes to RGB888.
        return image.convertToFormat(image.isGrayscale() ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    default:
        // Alpha is dropped here, not blended with a background colour.
        if (image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
        return image.convertToFormat(QImage::Format_RGB888);
    }
}

QImage GreyOf(const QImage& image)
{
    const int bpp = image.format() == QImage::Format_RGB888 ? 3
                    : (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) ? 4
                                                                                                         : 0;
    // Other formats take Qt's own grey conversion instead of the weights below.
    if (bpp == 0) return image.convertToFormat(QImage::Format_Grayscale8);
    QImage grey = NewImage(image.width(), image.height(), QImage::Format_Grayscale8);
    if (grey.isNull()) return grey;
    grey.setDotsPerMeterX(image.dotsPerMeterX());
    grey.setDotsPerMeterY(image.dotsPerMeterY());
    const int w = image.width();
    ParallelFor(image.height(), 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar* s = image.constScanLine(y);
            uchar* d = grey.scanLine(y);
            if (bpp == 3) {
                // The weights add up to 256, so white stays white: (256 × 255 + 128) >> 8 = 255.
                // Pure red gives (77 × 255 + 128) >> 8 = 77.
                for (int x = 0; x < w; ++x, s += 3) d[x] = uchar((77 * s[0] + 150 * s[1] + 29 * s[2] + 128) >> 8);
            } else {  // B, G, R, A in memory
                for (int x = 0; x < w; ++x, s += 4) d[x] = uchar((77 * s[2] + 150 * s[1] + 29 * s[0] + 128) >> 8);
            }
            std::memset(d + w, 0, size_t(grey.bytesPerLine() - w));
        }
    });
    return grey;
}

bool SaveBmp(const QString& path, const QImage& input)
{
    if (input.isNull()) return false;
    QImage image = input;
    int bpp = 24;
    QList<QRgb> palette;
    switch (image.format()) {
    case QImage::Format_MonoLSB:
        // BMP keeps the leftmost pixel in the highest bit, as Format_Mono does, so the rows can
        // then be copied bytewise.
        image = image.convertToFormat(QImage::Format_Mono);
        [[fallthrough]];
    case QImage::Format_Mono:
        bpp = 1;
        palette = image.colorTable();
        // Without exactly two entries, bit 0 is written as black and bit 1 as white.
        if (palette.size() != 2) palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        break;
    case QImage::Format_Indexed8:
        bpp = 8;
        palette = image.colorTable();
        palette.resize(std::clamp<qsizetype>(palette.size(), 1, 256));
        break;
    case QImage::Format_Grayscale8:
        bpp = 8;
        for (int i = 0; i < 256; ++i) palette.push_back(qRgb(i, i, i));
        break;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        break;
    default:
        image = image.convertToFormat(QImage::Format_RGB888);
        if (image.isNull()) return false;
        break;
    }
    const int w = image.width(), h = image.height();
    const qsizetype stride = ((qsizetype(w) * bpp + 31) / 32) * 4;
    const qsizetype used = (qsizetype(w) * bpp + 7) / 8;
    // The palette lies between header and pixels, so this is also the pixel offset: 54 + 2 × 4 =
    // 62 for one bit, 54 + 256 × 4 = 1078 for grey.
    const uint32_t headerBytes = 14 + 40 + uint32_t(palette.size()) * 4;
    const qint64 fileBytes = qint64(headerBytes) + qint64(stride) * h;
    // The size fields in the header have 32 bits. This test also makes the narrowing of stride * h
    // below lossless.
    if (fileBytes > 0xFFFFFFFFll) return false;

    std::vector<uchar> header(headerBytes, 0);
    uchar* p = header.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, uint32_t(fileBytes));
    Put32(p + 10, headerBytes);
    Put32(p + 14, 40);
    Put32(p + 18, uint32_t(w));
    Put32(p + 22, uint32_t(h));  // positive: rows from the bottom up
    Put16(p + 26, 1);
    Put16(p + 28, uint16_t(bpp));
    Put32(p + 34, uint32_t(stride * h));
    Put32(p + 38, uint32_t(std::max(0, image.dotsPerMeterX())));
    Put32(p + 42, uint32_t(std::max(0, image.dotsPerMeterY())));
    Put32(p + 46, bpp <= 8 ? uint32_t(palette.size()) : 0);
    for (qsizetype i = 0; i < palette.size(); ++i) {
        uchar* e = p + 54 + 4 * i;
        e[0] = uchar(qBlue(palette[i]));
        e[1] = uchar(qGreen(palette[i]));
        e[2] = uchar(qRed(palette[i]));
        e[3] = 0;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    bool ok = file.write(reinterpret_cast<const char*>(header.data()), qint64(header.size())) == qint64(header.size());
    // Rows go out in blocks of a few megabytes, turned into BMP order on the pool.
    const bool swap = image.format() == QImage::Format_RGB888;
    // At least one row, however wide: a 24-bit row of 4960 pixels takes 14880 bytes, which gives
    // 281 rows per block.
    const int blockRows = int(std::clamp<qsizetype>((qsizetype(4) << 20) / stride, 1, h));
    std::vector<uchar> block(size_t(stride) * size_t(blockRows));
    for (int first = 0; ok && first < h; first += blockRows) {  // `first` counts file rows
        const int rows = std::min(blockRows, h - first);
        ParallelFor(rows, 32, [&](int r0, int r1) {
            for (int r = r0; r < r1; ++r) {
                // File row 0 is the bottom row of the image, hence the count down from h - 1.
                const uchar* s = image.constScanLine(h - 1 - (first + r));
                uchar* d = block.data() + qsizetype(r) * stride;
                if (swap) {
                    for (int x = 0; x < w; ++x, s += 3, d += 3) {
                        d[0] = s[2];
                        d[1] = s[1];
                        d[2] = s[0];
                    }
                    // The pixel loop has moved `d` to the end of the row; the two steps below
                    // index from its start.
                    d = block.data() + qsizetype(r) * stride;
                } else {
                    std::memcpy(d, s, size_t(used));
                }
                // Clears the bits behind the last pixel: at width 10 two bits of the second byte
                // count, and the mask is 0xC0.
                if (bpp == 1 && (w & 7)) d[used - 1] &= uchar(0xFF << (8 - (w & 7)));
                std::memset(d + used, 0, size_t(stride - used));
            }
        });
        const qint64 bytes = qint64(rows) * stride;
        ok = file.write(reinterpret_cast<const char*>(block.data()), bytes) == bytes;
    }
    return Commit(file, ok);
}

bool SaveJpeg(const QString& path, const QImage& input, int quality, bool grey)
{
    if (input.isNull()) return false;
    QImage image = input;
    const auto f = image.format();
    if (f == QImage::Format_Mono || f == QImage::Format_MonoLSB) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
    } else if (f == QImage::Format_Indexed8) {
        image = image.convertToFormat(image.isGrayscale() ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    } else if (f != QImage::Format_Grayscale8 && f != QImage::Format_RGB888 && f != QImage::Format_RGB32) {
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    }
    // The conversions above leave only RGB888, RGB32 or ARGB32 besides Grayscale8, the layouts
    // GreyOf weighs itself.
    if (grey && image.format() != QImage::Format_Grayscale8) image = GreyOf(image);
    // A failed conversion leaves a null image, which GreyOf passes on, so this one test covers
    // them all before a file is opened.
    if (image.isNull()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(quality <= 0 ? 75 : std::min(quality, 100));
    return Commit(file, writer.write(image));
}

QImage DecodeImage(const QByteArray& bytes)
{
    // The limit is static in Qt and holds for every QImageReader in the process, not just the one
    // below.
    QImageReader::setAllocationLimit(kReaderAllocationLimitMiB);
    const char* format = nullptr;
    if (IsBmp(bytes)) {
        if (!BmpHeaderOk(bytes)) return {};
        format = "bmp";
    } else if (IsJpeg(bytes)) {
        if (!JpegComplete(bytes)) return {};
        format = "jpeg";
    } else {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, format);
    // An orientation tag in a JPEG is not applied; pixels come in the order stored.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // The size comes from the header, before pixels are decoded. For JPEG this is the first size
    // check, for BMP the second.
    if (!size.isValid() || !SizeAllowed(size.width(), size.height())) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return Normalized(std::move(image));
}

QImage LoadImageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 size = file.size();
    if (size <= 0 || size > kMaxFileBytes) return {};
    QByteArray bytes = file.read(size);
    // A short read, for instance from a file that shrank after size(), is refused instead of
    // decoded in part.
    if (bytes.size() != size) return {};
    return DecodeImage(bytes);
}

}  // namespace imaging
