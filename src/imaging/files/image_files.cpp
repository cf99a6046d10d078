#include "imaging/files/image_files.h"

#include "imaging/images/image_buffers.h"
#include "imaging/images/image_store.h"
#include "imaging/images/thread_pool.h"
#include "imaging/print/pdf_writer.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <optional>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

namespace imaging {

namespace {

// Enough for a 64 Mi pixel page decoded in 32 bits, with room to spare.
constexpr int kReaderAllocationLimitMiB = 512;
// No valid file of an accepted page comes near this.
constexpr qint64 kMaxFileBytes = qint64(1) << 30;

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
    if (h < 0) h = -h;
    if (!SizeAllowed(w, h)) return false;
    if (compression == 0 || compression == 3) {
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
        const qint64 stride = ((w * bpp + 31) / 32) * 4;
        if (qint64(offBits) + stride * h > n) return false;
    } else if (compression == 1 || compression == 2) {
        // Run-length data needs at least an end-of-line code (two bytes) for every row;
        // a few bytes that jump over the rows or end the bitmap early describe nothing.
        if (qint64(offBits) + 2 * h > n) return false;
    }
    return true;
}

// Checks that a JPEG's entropy-coded data can fill the frame the decoder read from its
// header (width x height): with Huffman coding every 8 x 8 block of the first component
// costs at least one bit (its DC code) in some scan, so data shorter than that is a header
// over a few stray bytes, which the decoder would pad out to the full claimed size.
// Arithmetic coding can spend less than a bit on a block of an even area, and its data may
// stop early by design (the decoder goes on with zeros): there the bit a block is a limit
// set, not a proof, and keeps a few bytes from claiming the largest page; a real file of a
// page that plain is refused with them.
// The data is what follows the first scan's header, found by walking the markers; where
// the walk cannot follow them (stray bytes, a length the decoder reads differently), the
// whole file is taken as the data, which no file can exceed.
bool JpegDataCanFill(const QByteArray& bytes, int width, int height)
{
    const qint64 blocks = ((qint64(width) + 7) / 8) * ((qint64(height) + 7) / 8);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 dataBytes = n;
    for (qint64 i = 2; i + 4 <= n;) {
        if (p[i] != 0xFF) break;
        const uchar marker = p[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        const qint64 length = qint64(p[i + 2]) << 8 | p[i + 3];
        if (length < 2) break;
        if (marker == 0xDA) {
            dataBytes = std::max<qint64>(0, n - (i + 2 + length));
            break;
        }
        i += 2 + length;
    }
    return dataBytes * 8 >= blocks;
}

// A JPEG whose data was cut short has no end-of-image marker; the marker cannot occur
// inside entropy-coded data, so a look at the file's last bytes finds it (a little
// trailing padding after it is allowed).
bool JpegComplete(const QByteArray& bytes)
{
    const qsizetype from = std::max<qsizetype>(2, bytes.size() - 1024);
    for (qsizetype i = bytes.size() - 2; i >= from; --i)
        if (uchar(bytes[i]) == 0xFF && uchar(bytes[i + 1]) == 0xD9) return true;
    return false;
}

// Decodes the uncompressed 1, 8 and 24-bit BMPs (the ones this layer writes) directly
// into the layer's forms, so the bytes come back exactly as they were saved and a page
// costs one pass. Null for any other kind of BMP, which Qt's reader then takes. The
// header has passed BmpHeaderOk.
QImage DecodePlainBmp(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const uint32_t dib = Le32(p + 14);
    if (dib < 40 || bytes.size() < 14 + qint64(dib)) return {};
    const int w = int32_t(Le32(p + 18));
    const int rawH = int32_t(Le32(p + 22));
    const int bpp = Le16(p + 28);
    if (Le16(p + 26) != 1 || Le32(p + 30) != 0 || (bpp != 1 && bpp != 8 && bpp != 24)) return {};
    const bool bottomUp = rawH > 0;
    const int h = bottomUp ? rawH : -rawH;
    const uint32_t offBits = Le32(p + 10);
    uint32_t colours = bpp <= 8 ? Le32(p + 46) : 0;
    if (bpp <= 8 && colours == 0) colours = 1u << bpp;
    // A pixel can index only the first 2^bpp entries; a longer table (a one-bit file with
    // three colours) is read as those entries, which a save then writes back unchanged.
    if (bpp <= 8) colours = std::min(colours, 1u << bpp);
    const qint64 paletteAt = 14 + qint64(dib);
    if (paletteAt + 4 * qint64(colours) > offBits) return {};
    QList<QRgb> palette;
    for (uint32_t i = 0; i < colours; ++i) {
        const uchar* e = p + paletteAt + 4 * i;
        palette.push_back(qRgb(e[2], e[1], e[0]));
    }
    palette.resize(bpp <= 8 ? qsizetype(1) << bpp : 0, qRgb(0, 0, 0));  // indexes past the table read black
    const bool grey = std::all_of(palette.begin(), palette.end(),
                                  [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); });
    const qsizetype stride = ((qsizetype(w) * bpp + 31) / 32) * 4;
    const uchar* pixels = p + offBits;
    auto fileRow = [&](int y) { return pixels + stride * (bottomUp ? h - 1 - y : y); };

    QImage::Format format = bpp == 24 ? QImage::Format_RGB888
                            : bpp == 1 ? QImage::Format_Mono
                            : grey     ? QImage::Format_Grayscale8
                                       : QImage::Format_RGB888;
    QImage image = NewImage(w, h, format);
    if (image.isNull()) return {};
    image.setDotsPerMeterX(int(std::min<uint32_t>(Le32(p + 38), 1000000)));
    image.setDotsPerMeterY(int(std::min<uint32_t>(Le32(p + 42), 1000000)));
    if (bpp == 1) image.setColorTable(palette);
    uchar map[256];
    for (int i = 0; i < 256 && bpp == 8; ++i) map[i] = uchar(qGray(palette[i]));
    bool identity = bpp == 8 && grey;
    for (int i = 0; identity && i < 256; ++i) identity = map[i] == i;
    const qsizetype bpl = image.bytesPerLine();
    ParallelFor(h, 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar* s = fileRow(y);
            uchar* d = image.scanLine(y);
            if (bpp == 24) {
                for (int x = 0; x < w; ++x, s += 3) {
                    d[3 * x] = s[2];
                    d[3 * x + 1] = s[1];
                    d[3 * x + 2] = s[0];
                }
                std::memset(d + qsizetype(w) * 3, 0, size_t(bpl - qsizetype(w) * 3));
            } else if (bpp == 1 || identity) {
                std::memcpy(d, s, size_t(std::min(stride, bpl)));
            } else if (grey) {
                for (int x = 0; x < w; ++x) d[x] = map[s[x]];
                std::memset(d + w, 0, size_t(bpl - w));
            } else {
                for (int x = 0; x < w; ++x) {
                    const QRgb c = palette[s[x]];
                    d[3 * x] = uchar(qRed(c));
                    d[3 * x + 1] = uchar(qGreen(c));
                    d[3 * x + 2] = uchar(qBlue(c));
                }
                std::memset(d + qsizetype(w) * 3, 0, size_t(bpl - qsizetype(w) * 3));
            }
        }
    });
    return bpp == 1 && !grey ? image.convertToFormat(QImage::Format_RGB888) : image;
}

struct Tj {
    explicit Tj(bool compress) : handle(compress ? tjInitCompress() : tjInitDecompress()) {}
    ~Tj()
    {
        if (handle) tjDestroy(handle);
    }
    tjhandle handle;
};

// Decodes a JPEG into 24-bit colour or grey. A warning (a damaged but readable file)
// still gives the image; an error gives null.
QImage DecodeJpegTurbo(const QByteArray& bytes)
{
    Tj tj(false);
    if (!tj.handle) return {};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    int w = 0, h = 0, subsamp = 0, colourspace = 0;
    if (tjDecompressHeader3(tj.handle, data, (unsigned long)bytes.size(), &w, &h, &subsamp, &colourspace) != 0 &&
        tjGetErrorCode(tj.handle) != TJERR_WARNING)
        return {};
    if (!SizeAllowed(w, h) || !JpegDataCanFill(bytes, w, h)) return {};
    const bool grey = colourspace == TJCS_GRAY;
    QImage image = NewImage(w, h, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull()) return {};
    // A damaged file that only warns can leave rows the data never reached: they show
    // white paper, not whatever the memory held before.
    image.fill(0xFF);
    if (tjDecompress2(tj.handle, data, (unsigned long)bytes.size(), image.bits(), w, int(image.bytesPerLine()), h,
                      grey ? TJPF_GRAY : TJPF_RGB, 0) != 0 &&
        tjGetErrorCode(tj.handle) != TJERR_WARNING)
        return {};
    return image;
}

// Encodes 24-bit colour (4:2:0, as libjpeg's defaults) or grey; empty on failure.
QByteArray EncodeJpegTurbo(const QImage& image, int quality)
{
    Tj tj(true);
    if (!tj.handle) return {};
    const bool grey = image.format() == QImage::Format_Grayscale8;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj.handle, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
                               grey ? TJPF_GRAY : TJPF_RGB, &out, &size, grey ? TJSAMP_GRAY : TJSAMP_420, quality, 0);
    QByteArray bytes;
    if (rc == 0 && out) bytes = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    return bytes;
}

}  // namespace

namespace {

// The 24-bit form of an opaque 32-bit image (what Qt's readers give for colour), on the pool.
QImage Rgb888Of(const QImage& image)
{
    QImage out = NewImage(image.width(), image.height(), QImage::Format_RGB888);
    if (out.isNull()) return out;
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    const int w = image.width();
    const qsizetype used = qsizetype(w) * 3;
    ParallelFor(image.height(), 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const auto* s = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            uchar* d = out.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const uint32_t p = s[x];
                d[3 * x] = uchar(p >> 16);
                d[3 * x + 1] = uchar(p >> 8);
                d[3 * x + 2] = uchar(p);
            }
            std::memset(d + used, 0, size_t(out.bytesPerLine() - used));
        }
    });
    return out;
}

// A one-bit image's table as its pixels can use it: exactly two opaque entries, the first
// two of a longer table, black for any missing (as in the plain decoder). A save then
// writes back the colours the image shows.
void KeepTwoColours(QImage& image)
{
    QList<QRgb> table = image.colorTable();
    table.resize(2, qRgb(0, 0, 0));
    for (QRgb& c : table) c = qRgb(qRed(c), qGreen(c), qBlue(c));
    if (table != image.colorTable()) image.setColorTable(table);
}

}  // namespace

QImage Normalized(QImage image)
{
    if (image.isNull()) return image;
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) KeepTwoColours(image);
    switch (image.format()) {
    case QImage::Format_RGB32:
        return Rgb888Of(image);
    case QImage::Format_Mono:
        return PaletteIsGrey(image) ? image : image.convertToFormat(QImage::Format_RGB888);
    case QImage::Format_MonoLSB:
        return PaletteIsGrey(image) ? image.convertToFormat(QImage::Format_Mono)
                                    : image.convertToFormat(QImage::Format_RGB888);
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB888:
        return image;
    case QImage::Format_Indexed8:
        return image.convertToFormat(PaletteIsGrey(image) ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    case QImage::Format_Grayscale16:
        return image.convertToFormat(QImage::Format_Grayscale8);
    default:
        if (image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
        return image.convertToFormat(QImage::Format_RGB888);
    }
}

QImage GreyOf(const QImage& image)
{
    const int bpp = image.format() == QImage::Format_RGB888 ? 3
                    : (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) ? 4
                                                                                                         : 0;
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
                for (int x = 0; x < w; ++x, s += 3) d[x] = uchar((77 * s[0] + 150 * s[1] + 29 * s[2] + 128) >> 8);
            } else {  // B, G, R, A in memory
                for (int x = 0; x < w; ++x, s += 4) d[x] = uchar((77 * s[2] + 150 * s[1] + 29 * s[0] + 128) >> 8);
            }
            std::memset(d + w, 0, size_t(grey.bytesPerLine() - w));
        }
    });
    return grey;
}

namespace {

// An image in a form a BMP file holds: one bit with a two-colour table, eight bits with a
// table (an indexed image's own, or the grey ramp), or 24 bits.
struct BmpForm {
    QImage image;
    int bpp = 24;
    QList<QRgb> palette;
};

std::optional<BmpForm> BmpFormOf(const QImage& input)
{
    BmpForm form;
    form.image = input;
    switch (input.format()) {
    case QImage::Format_MonoLSB:
        form.image = input.convertToFormat(QImage::Format_Mono);
        [[fallthrough]];
    case QImage::Format_Mono:
        form.bpp = 1;
        form.palette = form.image.colorTable();
        if (form.palette.size() > 2) form.palette.resize(2);  // a pixel reaches only these two
        if (form.palette.size() != 2) form.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        break;
    case QImage::Format_Indexed8:
        form.bpp = 8;
        form.palette = input.colorTable();
        form.palette.resize(std::clamp<qsizetype>(form.palette.size(), 1, 256));
        break;
    case QImage::Format_Grayscale8:
        form.bpp = 8;
        for (int i = 0; i < 256; ++i) form.palette.push_back(qRgb(i, i, i));
        break;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        break;
    default:
        form.image = input.convertToFormat(QImage::Format_RGB888);
        if (form.image.isNull()) return std::nullopt;
        break;
    }
    return form;
}

constexpr uint32_t kBmpHeadersBytes = 14 + 40;

// The file header and the info header: rows from the bottom up, uncompressed, the
// image's resolution, the number of colours in the table that follows.
void PutBmpHeaders(uchar* p, const BmpForm& form, qsizetype stride, uint32_t fileBytes, uint32_t pixelsAt)
{
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, fileBytes);
    Put32(p + 10, pixelsAt);
    Put32(p + 14, 40);
    Put32(p + 18, uint32_t(form.image.width()));
    Put32(p + 22, uint32_t(form.image.height()));  // positive: rows from the bottom up
    Put16(p + 26, 1);
    Put16(p + 28, uint16_t(form.bpp));
    Put32(p + 34, uint32_t(stride * form.image.height()));
    Put32(p + 38, uint32_t(std::max(0, form.image.dotsPerMeterX())));
    Put32(p + 42, uint32_t(std::max(0, form.image.dotsPerMeterY())));
    Put32(p + 46, form.bpp <= 8 ? uint32_t(form.palette.size()) : 0);
}

// The colour table: blue, green, red and a zero byte for each entry.
void PutBmpPalette(uchar* p, const QList<QRgb>& palette)
{
    for (qsizetype i = 0; i < palette.size(); ++i) {
        uchar* e = p + 4 * i;
        e[0] = uchar(qBlue(palette[i]));
        e[1] = uchar(qGreen(palette[i]));
        e[2] = uchar(qRed(palette[i]));
        e[3] = 0;
    }
}

// The rows, last first, in blocks of a few megabytes turned into BMP order on the pool:
// colour as blue, green, red; the bits past a one-bit row's last pixel and the padding to
// the row's four-byte end zero.
bool WriteBmpRows(platform::AtomicFile& file, const BmpForm& form, qsizetype stride)
{
    const QImage& image = form.image;
    const int w = image.width(), h = image.height();
    const qsizetype used = (qsizetype(w) * form.bpp + 7) / 8;
    const bool swap = image.format() == QImage::Format_RGB888;
    const int blockRows = int(std::clamp<qsizetype>((qsizetype(4) << 20) / stride, 1, h));
    std::vector<uchar> block(size_t(stride) * size_t(blockRows));
    for (int first = 0; first < h; first += blockRows) {  // `first` counts file rows
        const int rows = std::min(blockRows, h - first);
        ParallelFor(rows, 32, [&](int r0, int r1) {
            for (int r = r0; r < r1; ++r) {
                const uchar* s = image.constScanLine(h - 1 - (first + r));
                uchar* d = block.data() + qsizetype(r) * stride;
                if (swap) {
                    for (int x = 0; x < w; ++x, s += 3, d += 3) {
                        d[0] = s[2];
                        d[1] = s[1];
                        d[2] = s[0];
                    }
                    d = block.data() + qsizetype(r) * stride;
                } else {
                    std::memcpy(d, s, size_t(used));
                }
                if (form.bpp == 1 && (w & 7)) d[used - 1] &= uchar(0xFF << (8 - (w & 7)));
                std::memset(d + used, 0, size_t(stride - used));
            }
        });
        if (!file.write(block.data(), qint64(rows) * stride)) return false;
    }
    return true;
}

}  // namespace

bool SaveBmp(const QString& path, const QImage& input)
{
    if (input.isNull()) return false;
    const std::optional<BmpForm> form = BmpFormOf(input);
    if (!form) return false;
    const qsizetype stride = ((qsizetype(form->image.width()) * form->bpp + 31) / 32) * 4;
    const uint32_t headerBytes = kBmpHeadersBytes + uint32_t(form->palette.size()) * 4;
    const qint64 fileBytes = qint64(headerBytes) + qint64(stride) * form->image.height();
    if (fileBytes > 0xFFFFFFFFll) return false;

    std::vector<uchar> header(headerBytes, 0);
    PutBmpHeaders(header.data(), *form, stride, uint32_t(fileBytes), headerBytes);
    PutBmpPalette(header.data() + kBmpHeadersBytes, form->palette);

    platform::AtomicFile file(path);
    if (!file.open()) return false;
    return file.write(header.data(), qint64(header.size())) && WriteBmpRows(file, *form, stride) && file.commit();
}

bool SaveJpeg(const QString& path, const QImage& input, int quality, bool grey)
{
    if (input.isNull()) return false;
    QImage image = input;
    const auto f = image.format();
    if (f == QImage::Format_Mono || f == QImage::Format_MonoLSB) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
    } else if (f == QImage::Format_Indexed8) {
        image = image.convertToFormat(PaletteIsGrey(image) ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    } else if (f != QImage::Format_Grayscale8 && f != QImage::Format_RGB888 && f != QImage::Format_RGB32) {
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    }
    if (grey && image.format() != QImage::Format_Grayscale8) image = GreyOf(image);
    if (image.isNull()) return false;
    quality = quality <= 0 ? 75 : std::min(quality, 100);
    if (image.format() != QImage::Format_Grayscale8 && image.format() != QImage::Format_RGB888)
        image = image.convertToFormat(QImage::Format_RGB888);
    // Encoded in memory first, so the file gets the whole encoding in one checked write.
    const QByteArray bytes = EncodeJpegTurbo(image, quality);
    if (bytes.isEmpty()) return false;
    return platform::WriteFileAtomically(path, bytes);
}

bool SavePdf(const QString& path, const QImage& input, QSizeF pageCm, bool jpeg, int quality, bool grey)
{
    if (input.isNull() || !(pageCm.width() > 0) || !(pageCm.height() > 0)) return false;
    QImage image = input;
    pdf::ImageOptions options;
    if (jpeg) {
        options.encoding = pdf::Encoding::Jpeg;
        options.jpegQuality = quality <= 0 ? 75 : std::min(quality, 100);
        if (grey && image.format() != QImage::Format_Grayscale8) image = GreyOf(image);
    } else {
        options.encoding = image.depth() == 1 ? pdf::Encoding::Auto : pdf::Encoding::Flate;
    }
    if (image.isNull()) return false;
    // Built in memory, then one checked write, as the JPEG file is.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    pdf::Writer writer(&encoded);
    const QSizeF page = pageCm * pdf::kPointsPerCm;
    if (!writer.addPage(page, image, QRectF(QPointF(0, 0), page), options) || !writer.finish()) return false;
    return platform::WriteFileAtomically(path, encoded.data());
}

QImage DecodeImage(const QByteArray& bytes)
{
    QImageReader::setAllocationLimit(kReaderAllocationLimitMiB);
    if (IsJpeg(bytes)) {
        if (!JpegComplete(bytes)) return {};
        return DecodeJpegTurbo(bytes);
    }
    if (!IsBmp(bytes) || !BmpHeaderOk(bytes)) return {};
    if (QImage plain = DecodePlainBmp(bytes); !plain.isNull()) return plain;
    // Any other kind of BMP (run-length, 4, 16 and 32 bits, bit fields) through Qt's reader.
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, "bmp");
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || !SizeAllowed(size.width(), size.height())) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return Normalized(std::move(image));
}

QImage LoadImageFile(const QString& path)
{
    QFile file;
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        return {};
    }
    const qint64 size = file.size();
    if (size <= 0 || size > kMaxFileBytes) return {};
    // Mapped, the file's pages are decoded straight from the page cache; the decoded
    // image never points into the mapping.
    if (uchar* mapped = file.map(0, size)) {
        QImage image = DecodeImage(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size)));
        file.unmap(mapped);
        return image;
    }
    QByteArray bytes = file.read(size);
    if (bytes.size() != size) return {};
    return DecodeImage(bytes);
}

}  // namespace imaging
