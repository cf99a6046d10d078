/*
 * Writes a PDF page by page to a QIODevice, each page showing one image. An image is cut into
 * bands of rows that several threads compress independently, as deflate pieces or as small JPEGs,
 * which are then joined so that a reader finds one ordinary stream. EncodeImage picks the method
 * and builds the dictionary entries that must agree with the data. Writer numbers the objects and
 * notes the byte offset of each for the cross-reference table. The first addPage starts the file
 * and keeps numbers 1 and 2 free; finish must come last, since it fills them and writes the table.
 */
#include "imaging/pdf_writer.h"

#include "imaging/image_store.h"
#include "imaging/thread_pool.h"

#include <QIODevice>
#include <algorithm>
#include <turbojpeg.h>
#include <zlib.h>

namespace imaging::pdf {

namespace {

enum class Kind { Mono, Grey, Rgb };

// Decides how the pixels are stored in the PDF: one bit, one byte or three bytes each. A palette
// image has no form of its own and is stored as grey or RGB by its colours; formats not listed
// become RGB.
Kind KindOf(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return Kind::Mono;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return Kind::Grey;
    case QImage::Format_Indexed8:
        return PaletteIsGrey(image) ? Kind::Grey : Kind::Rgb;
    default:
        return Kind::Rgb;
    }
}

QByteArray Num(double v)
{
    // Fixed notation, since PDF numbers have no exponent form. The point is always there at first,
    // so the zeros of a whole number are kept: 100.0000 becomes "100." and then "100", and
    // 595.2800 becomes "595.28".
    QByteArray s = QByteArray::number(v, 'f', 4);
    while (s.endsWith('0')) s.chop(1);
    if (s.endsWith('.')) s.chop(1);
    return s == "-0" ? QByteArray("0") : s;
}

// The rows of a band in the form an encoder takes: the image's own rows when their
// format is one the encoder reads, else the band converted.
struct BandRows {
    QImage converted;  // null when the image's own rows are used
    // Points into `converted` or into the caller's image, so both must live until the rows have
    // been read.
    const uchar* first = nullptr;
    qsizetype pitch = 0;
};

BandRows RowsOf(const QImage& image, int y, int rows, QImage::Format want)
{
    BandRows b;
    if (image.format() == want) {
        b.first = image.constScanLine(y);
        b.pitch = image.bytesPerLine();
        return b;
    }
    // Only the band is copied and converted, so this work is spread over the threads too and no
    // full-size second image is needed.
    b.converted = image.copy(0, y, image.width(), rows).convertToFormat(want);
    b.first = b.converted.constBits();
    b.pitch = b.converted.bytesPerLine();
    return b;
}

// --- Flate: each band is a raw deflate stream ending at a flush point (the last one
// finished), so that the bands joined behind one zlib header are one stream.

struct FlateBand {
    QByteArray bytes;
    // 1 is the Adler-32 of no bytes, the value a new sum starts from.
    uLong adler = 1;
    qint64 inputSize = 0;
    bool ok = false;
};

// Compresses one band with a compressor of its own, so no band refers back to another's data and
// they can be done in any order. Row by row, because QImage pads its rows: only the first rowBytes
// of each pitch are pixels.
FlateBand DeflateRows(const uchar* first, qsizetype pitch, int rows, qsizetype rowBytes, bool last)
{
    FlateBand band;
    z_stream z{};
    // Negative window bits give raw deflate without header and checksum, which is why the Adler-32
    // is kept by hand below.
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return band;
    band.bytes.resize(qsizetype(deflateBound(&z, uLong(rowBytes * rows))) + 64);
    z.next_out = reinterpret_cast<Bytef*>(band.bytes.data());
    z.avail_out = uInt(band.bytes.size());
    // Resizing may move the buffer, so the output pointer is set anew from the count of bytes
    // already used.
    auto grow = [&] {
        const qsizetype used = band.bytes.size() - z.avail_out;
        band.bytes.resize(band.bytes.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(band.bytes.data()) + used;
        z.avail_out = uInt(band.bytes.size() - used);
    };
    bool ok = true;
    for (int r = 0; r < rows && ok; ++r) {
        const uchar* row = first + r * pitch;
        band.adler = adler32(band.adler, row, uInt(rowBytes));
        z.next_in = const_cast<Bytef*>(row);
        z.avail_in = uInt(rowBytes);
        while (ok && z.avail_in > 0) {
            if (z.avail_out == 0) grow();
            ok = deflate(&z, Z_NO_FLUSH) != Z_STREAM_ERROR;
        }
    }
    // A sync flush ends on a byte boundary without marking the last block, so the next band's
    // blocks can follow directly. Only the last band may finish: a reader stops at the block
    // marked final.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        if (!ok) break;
        // Room for a whole flush marker; with too little, deflate could write the marker again on
        // the next call.
        if (z.avail_out < 16) grow();
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) ok = false;
        // Finishing reports its own end. A flush is complete when output space is left over; a
        // full buffer means there may be more to fetch.
        if (last ? rc == Z_STREAM_END : z.avail_out > 0) break;
    }
    band.bytes.resize(band.bytes.size() - z.avail_out);
    deflateEnd(&z);
    band.inputSize = qint64(rowBytes) * rows;
    band.ok = ok;
    return band;
}

bool EncodeFlate(const QImage& image, Kind kind, int bandRows, EncodedImage* out)
{
    const int h = image.height();
    // Rounded up, the last band taking what is left: 100 rows in bands of 16 make 7 bands, the
    // last of 4 rows.
    const int bands = (h + bandRows - 1) / bandRows;
    std::vector<FlateBand> parts(static_cast<size_t>(bands));
    const QImage::Format want = kind == Kind::Mono   ? QImage::Format_Mono
                                : kind == Kind::Grey ? QImage::Format_Grayscale8
                                                     : QImage::Format_RGB888;
    // PDF rows end at the next whole byte, without QImage's padding: a one-bit row 10 pixels wide
    // has 2 bytes here but 4 in the image.
    const qsizetype rowBytes = kind == Kind::Mono   ? (qsizetype(image.width()) + 7) / 8
                               : kind == Kind::Grey ? qsizetype(image.width())
                                                    : qsizetype(image.width()) * 3;
    // Each band writes only its own element of `parts`, so no lock is needed.
    ParallelFor(bands, 1, [&](int begin, int end) {
        for (int b = begin; b < end; ++b) {
            const int y = b * bandRows;
            const int rows = std::min(bandRows, h - y);
            const BandRows src = RowsOf(image, y, rows, want);
            parts[size_t(b)] = DeflateRows(src.first, src.pitch, rows, rowBytes, b == bands - 1);
        }
    });
    uLong adler = adler32(0, nullptr, 0);
    out->parts.clear();
    out->parts.push_back(QByteArray("\x78\x9c", 2));
    for (auto& p : parts) {
        if (!p.ok) return false;
        // Joins the sums as if the bytes had been read in one go. This needs the uncompressed
        // length of the band added, and the bands in page order.
        adler = adler32_combine(adler, p.adler, z_off_t(p.inputSize));
        out->parts.push_back(std::move(p.bytes));
    }
    // The zlib trailer holds the checksum with its highest byte first.
    const char trailer[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
    out->parts.push_back(QByteArray(trailer, 4));
    return true;
}

// --- JPEG: each band is a JPEG of its own with the same tables; the first keeps its
// headers (the frame's height made the page's, a restart interval of one band added) and
// the others give only their entropy-coded data, each behind the next restart marker.

struct TjCompressor {
    // The handle is null when TurboJPEG cannot make one, so it is checked before use.
    TjCompressor() : handle(tjInitCompress()) {}
    ~TjCompressor()
    {
        if (handle) tjDestroy(handle);
    }
    tjhandle handle;
};

int Be16(const QByteArray& b, qsizetype i) { return (uchar(b[i]) << 8) | uchar(b[i + 1]); }

// Positions in one band's JPEG: the start of the frame header's height, the start of
// the scan header and the start and end of the entropy-coded data.
struct JpegLayout {
    qsizetype frameHeight = -1, scan = -1, data = -1, dataEnd = -1;
};

// Walks the segments from just behind the start marker to the scan header. A segment's length
// counts its own two bytes but not the marker: one at 2 with length 16 is followed by one at 20.
// False unless the data closes with an end marker and has a baseline or extended sequential frame
// header.
bool ParseJpeg(const QByteArray& j, JpegLayout* l)
{
    if (j.size() < 4 || uchar(j[0]) != 0xFF || uchar(j[1]) != 0xD8) return false;
    if (uchar(j[j.size() - 2]) != 0xFF || uchar(j[j.size() - 1]) != 0xD9) return false;
    qsizetype i = 2;
    while (i + 4 <= j.size()) {
        if (uchar(j[i]) != 0xFF) return false;
        const uchar marker = uchar(j[i + 1]);
        const int len = Be16(j, i + 2);
        // The height follows the marker (2 bytes), the length (2) and the sample precision (1).
        if (marker == 0xC0 || marker == 0xC1) l->frameHeight = i + 5;
        if (marker == 0xDA) {
            l->scan = i;
            l->data = i + 2 + len;
            l->dataEnd = j.size() - 2;
            return l->frameHeight > 0 && l->data <= l->dataEnd;
        }
        i += 2 + len;
    }
    return false;
}

// Fails as a whole when any band fails, and `out` is set only on success. One-bit images are
// converted to 8-bit grey through their palette.
bool EncodeJpeg(const QImage& image, Kind kind, int quality, int bandRows, EncodedImage* out)
{
    const int w = image.width(), h = image.height();
    const int bands = (h + bandRows - 1) / bandRows;
    std::vector<QByteArray> parts(static_cast<size_t>(bands));
    // Not vector<bool>: its elements share bytes, and threads setting neighbouring ones would
    // disturb each other.
    std::vector<char> good(static_cast<size_t>(bands), 0);
    const bool grey = kind != Kind::Rgb;
    ParallelFor(bands, 1, [&](int begin, int end) {
        // One compressor for each thread, kept for its later bands, as a handle must not be used
        // by two threads at once.
        thread_local TjCompressor tj;
        for (int b = begin; b < end; ++b) {
            if (!tj.handle) return;
            const int y = b * bandRows;
            const int rows = std::min(bandRows, h - y);
            int pf = TJPF_RGB;
            BandRows src;
            if (grey) {
                src = RowsOf(image, y, rows, QImage::Format_Grayscale8);
                pf = TJPF_GRAY;
            } else if (image.format() == QImage::Format_BGR888) {
                src = RowsOf(image, y, rows, QImage::Format_BGR888);
                pf = TJPF_BGR;
            } else if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN && (image.format() == QImage::Format_RGB32 ||
                                                           image.format() == QImage::Format_ARGB32)) {
                // On a little-endian machine these pixels lie in memory as blue, green, red and a
                // fourth byte that is ignored, so they are read without conversion.
                src = RowsOf(image, y, rows, image.format());
                pf = TJPF_BGRX;
            } else {
                src = RowsOf(image, y, rows, QImage::Format_RGB888);
            }
            unsigned char* buf = nullptr;
            unsigned long size = 0;
            // The same quality and sampling for every band give the same tables, so the first
            // band's headers hold for all. Without chroma subsampling the coding unit is 8 × 8
            // pixels, which the restart interval relies on.
            if (tjCompress2(tj.handle, src.first, w, int(src.pitch), rows, pf, &buf, &size,
                            grey ? TJSAMP_GRAY : TJSAMP_444, quality, TJFLAG_ACCURATEDCT) != 0) {
                tjFree(buf);
                continue;
            }
            QByteArray jpeg(reinterpret_cast<const char*>(buf), qsizetype(size));
            tjFree(buf);
            JpegLayout l;
            if (!ParseJpeg(jpeg, &l)) continue;
            if (b == 0) {
                if (bands > 1) {
                    jpeg[l.frameHeight] = char(h >> 8);
                    jpeg[l.frameHeight + 1] = char(h);
                    // The interval is one full band in 8 × 8 blocks: 2480 pixels and 112 rows give
                    // 310 × 14 = 4340. A reader then expects a restart marker exactly where the
                    // next band begins.
                    const int interval = ((w + 7) / 8) * (bandRows / 8);
                    const char dri[6] = {char(0xFF), char(0xDD), 0, 4, char(interval >> 8), char(interval)};
                    // Goes in after the height is patched; that field lies before the scan header,
                    // so its position would hold either way, but l.data and l.dataEnd no longer
                    // do.
                    jpeg.insert(l.scan, dri, 6);
                    jpeg.chop(2);  // the end of image comes after the last band
                }
                parts[size_t(b)] = std::move(jpeg);
            } else {
                QByteArray data;
                data.reserve(l.dataEnd - l.data + 4);
                // Restart markers count from D0 to D7 and start over: band 1 gets D0, band 8 D7,
                // band 9 D0. The marker resets the decoder's prediction, as each band was coded
                // with a fresh start.
                data.append(char(0xFF)).append(char(0xD0 + (b - 1) % 8));
                data.append(jpeg.constData() + l.data, l.dataEnd - l.data);
                if (b == bands - 1) data.append(char(0xFF)).append(char(0xD9));
                parts[size_t(b)] = std::move(data);
            }
            good[size_t(b)] = 1;
        }
    });
    if (std::find(good.begin(), good.end(), 0) != good.end()) return false;
    out->parts = std::move(parts);
    return true;
}

}  // namespace

// Aims at four bands a thread, so that threads done early find more work. Bands are multiples of
// 16 rows, hence whole rows of JPEG blocks. Height 3508 with 8 threads: 3508 / 32 rounds up to
// 110, then to 112 rows.
int BandRowsFor(int width, int height, int threads)
{
    const int target = std::max(1, threads) * 4;
    int rows = (std::max(height, 1) + target - 1) / target;
    rows = std::max(16, (rows + 15) / 16 * 16);
    // A restart interval counts the band's 8 × 8 blocks in 16 bits.
    const int blocksPerRow = std::max(1, (width + 7) / 8);
    // At a width of 2480 there are 310 blocks a row, so 211 block rows fit: 1688 pixel rows, cut
    // to 1680. The cut must go down, or the interval would overflow.
    const int limit = std::max(16, (65535 / blocksPerRow) * 8 / 16 * 16);
    return std::min(rows, limit);
}

qint64 EncodedImage::size() const
{
    qint64 n = 0;
    for (const auto& p : parts) n += p.size();
    return n;
}

QByteArray EncodedImage::joined() const
{
    QByteArray all;
    all.reserve(size());
    for (const auto& p : parts) all.append(p);
    return all;
}

// A result without parts means failure or a null source; callers test for that.
EncodedImage EncodeImage(const QImage& source, const ImageOptions& options)
{
    EncodedImage e;
    if (source.isNull()) return e;
    QImage image = source;
    // Done once here, so that the bands can be read straight from the image instead of being
    // converted one by one.
    if (image.format() == QImage::Format_MonoLSB) image = image.convertToFormat(QImage::Format_Mono);
    const Kind kind = KindOf(image);
    const int w = image.width(), h = image.height();
    const int bandRows = BandRowsFor(w, h, ParallelThreads());
    const QByteArray size = "/Width " + QByteArray::number(w) + " /Height " + QByteArray::number(h);
    // Auto keeps one-bit images lossless and sends the rest to JPEG.
    bool jpeg = options.encoding == Encoding::Jpeg || (options.encoding == Encoding::Auto && kind != Kind::Mono);
    if (w > 65535 || h > 65535) jpeg = false;  // beyond a JPEG frame's size
    if (jpeg) {
        const int quality = std::clamp(options.jpegQuality, 1, 100);
        if (!EncodeJpeg(image, kind, quality, bandRows, &e)) return e;  // the encoder failed
        e.dictionary = size + (kind == Kind::Rgb ? " /ColorSpace /DeviceRGB" : " /ColorSpace /DeviceGray") +
                       " /BitsPerComponent 8 /Filter /DCTDecode";
        return e;
    }
    // Returns a fresh result, since `e` may already hold some of the parts.
    if (!EncodeFlate(image, kind, bandRows, &e)) return {};
    if (kind == Kind::Mono) {
        // PDF's one-bit grey is 0 black, 1 white; the image's palette says which is which.
        const bool zeroDark = image.colorCount() < 2 || qGray(image.color(0)) <= qGray(image.color(1));
        // With white at index 0 the bits stay as they are and /Decode makes the reader swap them.
        e.dictionary = size + " /ColorSpace /DeviceGray /BitsPerComponent 1" + (zeroDark ? "" : " /Decode [1 0]") +
                       " /Filter /FlateDecode";
    } else {
        e.dictionary = size + (kind == Kind::Rgb ? " /ColorSpace /DeviceRGB" : " /ColorSpace /DeviceGray") +
                       " /BitsPerComponent 8 /Filter /FlateDecode";
    }
    return e;
}

Writer::Writer(QIODevice* out) : out_(out) {}

void Writer::setTitle(const QString& title) { title_ = title; }

// Writes everything or clears ok_ for good, after which further calls write nothing. That lets
// callers make many writes and check ok_ once at the end. A device that takes 0 bytes counts as
// failed, or the loop would not end.
bool Writer::write(const char* data, qint64 size)
{
    if (!ok_) return false;
    qint64 done = 0;
    while (done < size) {
        const qint64 n = out_->write(data + done, size - done);
        if (n <= 0) return ok_ = false;
        done += n;
    }
    offset_ += size;
    return true;
}

bool Writer::write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }

// Gives out the next number, from 1, without writing anything; -1 stands until beginObject notes
// the place.
int Writer::reserveObject()
{
    offsets_.push_back(-1);
    return int(offsets_.size());
}

void Writer::beginObject(int id)
{
    // Noted before the header is written, because the table must point at the object's number.
    offsets_[size_t(id - 1)] = offset_;
    write(QByteArray::number(id) + " 0 obj\n");
}

int Writer::newObject()
{
    const int id = reserveObject();
    beginObject(id);
    return id;
}

// `place` is measured from the page's top-left corner and turned over for PDF: on a page 842 high,
// top 10 and height 200 give a lower edge of 632. The image is encoded before anything is written,
// so one that cannot be encoded leaves the file as it was and other pages can follow; a failed
// write ends the file.
bool Writer::addPage(const QSizeF& pageSize, const QImage& image, const QRectF& place,
                     const ImageOptions& options)
{
    if (!ok_ || finished_ || !out_ || image.isNull() || pageSize.isEmpty() || place.isEmpty()) return false;
    const EncodedImage encoded = EncodeImage(image, options);
    if (encoded.parts.empty()) return false;
    if (!started_) {
        started_ = true;
        write(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
        reserveObject();  // 1: the catalogue, written at the end with the page tree
        reserveObject();  // 2: the page tree
    }
    const int imageId = newObject();
    write("<< /Type /XObject /Subtype /Image " + encoded.dictionary + " /Length " +
          QByteArray::number(encoded.size()) + " >>\nstream\n");
    for (const auto& p : encoded.parts) write(p);
    write(QByteArray("\nendstream\nendobj\n"));

    // PDF's origin is the page's bottom-left corner.
    const QByteArray content = "q\n" + Num(place.width()) + " 0 0 " + Num(place.height()) + " " + Num(place.left()) +
                               " " + Num(pageSize.height() - place.top() - place.height()) + " cm\n/Im0 Do\nQ\n";
    const int contentId = newObject();
    write("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n");

    const int pageId = newObject();
    write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(pageSize.width()) + " " + Num(pageSize.height()) +
          "] /Resources << /XObject << /Im0 " + QByteArray::number(imageId) + " 0 R >> >> /Contents " +
          QByteArray::number(contentId) + " 0 R >>\nendobj\n");
    if (!ok_) return false;
    // Only a page written in full enters the page tree.
    pages_.push_back(pageId);
    return true;
}

// Works once, and only after a page has started the file. The device is neither flushed nor closed
// here.
bool Writer::finish()
{
    if (!ok_ || finished_ || !started_) return false;
    finished_ = true;
    // Objects may stand in the file in any order, so 1 and 2 can come last, when all the page
    // numbers are known.
    beginObject(1);
    write(QByteArray("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"));
    beginObject(2);
    QByteArray kids;
    for (int id : pages_) kids += QByteArray::number(id) + " 0 R ";
    write("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(pages_.size())) +
          " >>\nendobj\n");
    int infoId = 0;
    if (!title_.isEmpty()) {
        // A text string in UTF-16 with its byte-order mark, written in hex.
        QByteArray utf16("\xFE\xFF", 2);
        // High byte first, as the mark says: "A" becomes 0041. Characters beyond 16 bits go out as
        // their two surrogates.
        for (QChar c : title_) utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        infoId = newObject();
        write("<< /Title <" + utf16.toHex() + "> >>\nendobj\n");
    }
    // Taken after the last object and before the table, as startxref must give the table's own
    // position.
    const qint64 xref = offset_;
    QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(offsets_.size() + 1)) + "\n0000000000 65535 f \n";
    // Readers find an entry by its number, so each must be exactly 20 bytes: ten digits of offset,
    // then ten for the rest including the space before the line end.
    for (qint64 off : offsets_) table += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    table += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets_.size() + 1)) + " /Root 1 0 R" +
             (infoId ? " /Info " + QByteArray::number(infoId) + " 0 R" : QByteArray()) + " >>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    write(table);
    return ok_;
}

}  // namespace imaging::pdf
