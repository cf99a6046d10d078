#include "imaging/print/pdf_writer.h"

#include "imaging/images/image_store.h"
#include "imaging/images/thread_pool.h"

#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <turbojpeg.h>
#include <zlib.h>

namespace imaging::pdf {

namespace {

enum class Kind { Mono, Grey, Rgb };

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
    QByteArray s = QByteArray::number(v, 'f', 4);
    while (s.endsWith('0')) s.chop(1);
    if (s.endsWith('.')) s.chop(1);
    return s == "-0" ? QByteArray("0") : s;
}

// Hands the bands' bytes on in the bands' order, each as soon as it and every band before
// it are done, from whichever thread finished it (one call at a time). While a thread
// that fell behind (the machine is busy elsewhere) holds up the first band not yet handed
// on, the others go on only while the finished bands waiting behind it hold less than
// kHeldBytes, or are fewer than the pool's threads: they never hold the rest of the page.
// A band that failed is never done: nothing after it is handed on, and the bands not yet
// begun are skipped.
class InOrder {
public:
    InOrder(int count, const PartSink& out)
        : out_(out), ready_(size_t(count)), have_(size_t(count), 0), window_(size_t(std::max(ParallelThreads(), 1)))
    {
    }
    // Runs `encode` for every band on the pool's threads, each thread taking the next band
    // in order as it is free; `encode` gives the band's bytes to done(), or false when it
    // failed.
    template <class Encode>
    void forEachBand(Encode&& encode)
    {
        std::atomic<int> claimed{0};
        const int count = int(have_.size());
        ParallelFor(ParallelThreads(), 1, [&](int, int) {
            for (int b = claimed++; b < count; b = claimed++) {
                if (!begin(b)) return;
                if (!encode(b)) return fail();
            }
        });
    }
    void done(int band, QByteArray bytes)
    {
        std::lock_guard g(lock_);
        held_ += bytes.size();
        ready_[size_t(band)] = std::move(bytes);
        have_[size_t(band)] = 1;
        const size_t before = next_;
        while (next_ < have_.size() && have_[next_]) {
            held_ -= ready_[next_].size();
            out_(std::move(ready_[next_++]));
        }
        if (next_ != before) turn_.notify_all();
    }
    void fail()
    {
        std::lock_guard g(lock_);
        failed_ = true;
        turn_.notify_all();
    }
    bool complete() const { return next_ == have_.size(); }

private:
    // Waits until `band` may be begun; false once a band has failed.
    bool begin(int band)
    {
        std::unique_lock g(lock_);
        turn_.wait(g, [&] { return failed_ || size_t(band) < next_ + window_ || held_ < kHeldBytes; });
        return !failed_;
    }

    std::mutex lock_;
    std::condition_variable turn_;
    const PartSink& out_;
    std::vector<QByteArray> ready_;
    std::vector<char> have_;
    size_t next_ = 0;
    const size_t window_;
    qint64 held_ = 0;  // bytes of the finished bands not yet handed on
    bool failed_ = false;
    static constexpr qint64 kHeldBytes = qint64(2) << 20;
};

// The rows of a band in the form an encoder takes: the image's own rows when their
// format is one the encoder reads, else the band converted.
struct BandRows {
    QImage converted;  // null when the image's own rows are used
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
    b.converted = image.copy(0, y, image.width(), rows).convertToFormat(want);
    b.first = b.converted.constBits();
    b.pitch = b.converted.bytesPerLine();
    return b;
}

// --- Flate: each band is a raw deflate stream ending at a flush point (the last one
// finished), so that the bands joined behind one zlib header are one stream.

struct FlateBand {
    QByteArray bytes;
    uLong adler = 1;
    qint64 inputSize = 0;
    bool ok = false;
};

FlateBand DeflateRows(const uchar* first, qsizetype pitch, int rows, qsizetype rowBytes, bool last)
{
    FlateBand band;
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return band;
    band.bytes.resize(qsizetype(deflateBound(&z, uLong(rowBytes * rows))) + 64);
    z.next_out = reinterpret_cast<Bytef*>(band.bytes.data());
    z.avail_out = uInt(band.bytes.size());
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
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        if (!ok) break;
        if (z.avail_out < 16) grow();
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) ok = false;
        if (last ? rc == Z_STREAM_END : z.avail_out > 0) break;
    }
    band.bytes.resize(band.bytes.size() - z.avail_out);
    band.bytes.squeeze();
    deflateEnd(&z);
    band.inputSize = qint64(rowBytes) * rows;
    band.ok = ok;
    return band;
}

bool EncodeFlate(const QImage& image, Kind kind, int bandRows, const PartSink& out)
{
    const int h = image.height();
    const int bands = (h + bandRows - 1) / bandRows;
    std::vector<uLong> adlers(static_cast<size_t>(bands), 1);
    std::vector<qint64> sizes(static_cast<size_t>(bands), 0);
    const QImage::Format want = kind == Kind::Mono   ? QImage::Format_Mono
                                : kind == Kind::Grey ? QImage::Format_Grayscale8
                                                     : QImage::Format_RGB888;
    const qsizetype rowBytes = kind == Kind::Mono   ? (qsizetype(image.width()) + 7) / 8
                               : kind == Kind::Grey ? qsizetype(image.width())
                                                    : qsizetype(image.width()) * 3;
    out(QByteArray("\x78\x9c", 2));
    InOrder order(bands, out);
    order.forEachBand([&](int b) {
        const int y = b * bandRows;
        const int rows = std::min(bandRows, h - y);
        const BandRows src = RowsOf(image, y, rows, want);
        FlateBand band = DeflateRows(src.first, src.pitch, rows, rowBytes, b == bands - 1);
        if (!band.ok) return false;
        adlers[size_t(b)] = band.adler;
        sizes[size_t(b)] = band.inputSize;
        order.done(b, std::move(band.bytes));
        return true;
    });
    if (!order.complete()) return false;
    uLong adler = adler32(0, nullptr, 0);
    for (int b = 0; b < bands; ++b) adler = adler32_combine(adler, adlers[size_t(b)], z_off_t(sizes[size_t(b)]));
    const char trailer[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
    out(QByteArray(trailer, 4));
    return true;
}

// --- JPEG: each band is a JPEG of its own with the same tables; the first keeps its
// headers (the frame's height made the page's, a restart interval of one band added) and
// the others give only their entropy-coded data, each behind the next restart marker.

struct TjCompressor {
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

bool ParseJpeg(const QByteArray& j, JpegLayout* l)
{
    if (j.size() < 4 || uchar(j[0]) != 0xFF || uchar(j[1]) != 0xD8) return false;
    if (uchar(j[j.size() - 2]) != 0xFF || uchar(j[j.size() - 1]) != 0xD9) return false;
    qsizetype i = 2;
    while (i + 4 <= j.size()) {
        if (uchar(j[i]) != 0xFF) return false;
        const uchar marker = uchar(j[i + 1]);
        const int len = Be16(j, i + 2);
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

bool EncodeJpeg(const QImage& image, Kind kind, int quality, int bandRows, const PartSink& out)
{
    const int w = image.width(), h = image.height();
    const int bands = (h + bandRows - 1) / bandRows;
    InOrder order(bands, out);
    const bool grey = kind != Kind::Rgb;
    order.forEachBand([&](int b) {
        thread_local TjCompressor tj;
        if (!tj.handle) return false;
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
        } else if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN &&
                   (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)) {
            src = RowsOf(image, y, rows, image.format());
            pf = TJPF_BGRX;
        } else {
            src = RowsOf(image, y, rows, QImage::Format_RGB888);
        }
        // The band is compressed into a buffer of the largest size it can take, of
        // which only the bytes written are ever touched, and is then cut down where
        // it lies: one buffer a band, however large the band's JPEG.
        const int samp = grey ? TJSAMP_GRAY : TJSAMP_444;
        const unsigned long room = tjBufSize(w, rows, samp);
        if (room == static_cast<unsigned long>(-1)) return false;
        QByteArray jpeg(qsizetype(room), Qt::Uninitialized);
        auto* buf = reinterpret_cast<unsigned char*>(jpeg.data());
        unsigned long size = room;
        if (tjCompress2(tj.handle, src.first, w, int(src.pitch), rows, pf, &buf, &size, samp, quality,
                        TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC) != 0)
            return false;
        jpeg.truncate(qsizetype(size));
        JpegLayout l;
        if (!ParseJpeg(jpeg, &l)) return false;
        if (b == 0) {
            if (bands > 1) {
                jpeg[l.frameHeight] = char(h >> 8);
                jpeg[l.frameHeight + 1] = char(h);
                const int interval = ((w + 7) / 8) * (bandRows / 8);
                const char dri[6] = {char(0xFF), char(0xDD), 0, 4, char(interval >> 8), char(interval)};
                jpeg.chop(2);  // the end of image comes after the last band
                jpeg.insert(l.scan, dri, 6);
            }
            jpeg.squeeze();  // the room not written goes back, wherever the heap took it from
            order.done(b, std::move(jpeg));
        } else {
            // The entropy-coded data moved to the front, behind the band's restart marker.
            const qsizetype n = l.dataEnd - l.data;
            char* d = jpeg.data();
            std::memmove(d + 2, d + l.data, size_t(n));
            d[0] = char(0xFF);
            d[1] = char(0xD0 + (b - 1) % 8);
            qsizetype end = n + 2;
            if (b == bands - 1) {
                d[end++] = char(0xFF);
                d[end++] = char(0xD9);
            }
            jpeg.truncate(end);
            jpeg.squeeze();
            order.done(b, std::move(jpeg));
        }
        return true;
    });
    return order.complete();
}

}  // namespace

namespace {
constexpr qint64 kBandBytes = qint64(1) << 20;
}  // namespace

int BandRowsFor(int width, int height, int threads, qint64 rowBytes)
{
    const int target = std::max(1, threads) * 4;
    int rows = (std::max(height, 1) + target - 1) / target;
    rows = std::max(16, (rows + 15) / 16 * 16);
    // A band of a wide page stays near a megabyte of rows, so that the bands in flight on
    // every thread hold little of the page's encoded bytes at once.
    if (rowBytes <= 0) rowBytes = 3 * qint64(std::max(width, 1));
    const int byBytes = int(std::clamp<qint64>(kBandBytes / rowBytes / 16 * 16, 16, 1 << 20));
    rows = std::min(rows, byBytes);
    // A restart interval counts the band's 8 × 8 blocks in 16 bits.
    const int blocksPerRow = std::max(1, (width + 7) / 8);
    const int limit = std::max(16, (65535 / blocksPerRow) * 8 / 16 * 16);
    return std::min(rows, limit);
}

namespace {

// How an image is written: its rows in the form encoded, the image dictionary, and the
// encoding with its bands.
struct Plan {
    QImage image;
    Kind kind = Kind::Rgb;
    bool jpeg = false;
    int quality = 92;
    int bandRows = 16;
    QByteArray dictionary;  // without /Length
};

Plan PlanFor(const QImage& source, const ImageOptions& options)
{
    Plan p;
    p.image = source.format() == QImage::Format_MonoLSB ? source.convertToFormat(QImage::Format_Mono) : source;
    p.kind = KindOf(p.image);
    const int w = p.image.width(), h = p.image.height();
    const qint64 rowBytes = p.kind == Kind::Mono   ? (qint64(w) + 7) / 8
                            : p.kind == Kind::Grey ? qint64(w)
                                                   : 3 * qint64(w);
    p.bandRows = BandRowsFor(w, h, ParallelThreads(), rowBytes);
    const QByteArray size = "/Width " + QByteArray::number(w) + " /Height " + QByteArray::number(h);
    p.jpeg = options.encoding == Encoding::Jpeg || (options.encoding == Encoding::Auto && p.kind != Kind::Mono);
    if (w > 65535 || h > 65535) p.jpeg = false;  // beyond a JPEG frame's size
    p.quality = std::clamp(options.jpegQuality, 1, 100);
    const QByteArray colour = p.kind == Kind::Rgb ? " /ColorSpace /DeviceRGB" : " /ColorSpace /DeviceGray";
    if (p.jpeg) {
        p.dictionary = size + colour + " /BitsPerComponent 8 /Filter /DCTDecode";
    } else if (p.kind == Kind::Mono) {
        // PDF's one-bit grey is 0 black, 1 white; the image's palette says which is which.
        const bool zeroDark = p.image.colorCount() < 2 || qGray(p.image.color(0)) <= qGray(p.image.color(1));
        p.dictionary = size + " /ColorSpace /DeviceGray /BitsPerComponent 1" + (zeroDark ? "" : " /Decode [1 0]") +
                       " /Filter /FlateDecode";
    } else {
        p.dictionary = size + colour + " /BitsPerComponent 8 /Filter /FlateDecode";
    }
    return p;
}

// The stream's bytes handed on in order as the bands are done; false when a band failed.
bool Encode(const Plan& p, const PartSink& out)
{
    if (p.jpeg) return EncodeJpeg(p.image, p.kind, p.quality, p.bandRows, out);
    return EncodeFlate(p.image, p.kind, p.bandRows, out);
}

}  // namespace

Writer::Writer(QIODevice* out) : out_(out) {}

Writer::Writer(PartSink sink) : sink_(std::move(sink)) {}

void Writer::setTitle(const QString& title) { title_ = title; }

bool Writer::write(const char* data, qint64 size)
{
    if (!ok_) return false;
    if (sink_) {
        sink_(QByteArray(data, size));
        offset_ += size;
        return true;
    }
    qint64 done = 0;
    while (done < size) {
        const qint64 n = out_->write(data + done, size - done);
        if (n <= 0) return ok_ = false;
        done += n;
    }
    offset_ += size;
    return true;
}

bool Writer::write(const QByteArray& bytes)
{
    if (ok_ && sink_) {
        sink_(bytes);  // shares the bytes, no copy
        offset_ += bytes.size();
        return true;
    }
    return write(bytes.constData(), bytes.size());
}

int Writer::reserveObject()
{
    offsets_.push_back(-1);
    return int(offsets_.size());
}

void Writer::beginObject(int id)
{
    offsets_[size_t(id - 1)] = offset_;
    write(QByteArray::number(id) + " 0 obj\n");
}

int Writer::newObject()
{
    const int id = reserveObject();
    beginObject(id);
    return id;
}

bool Writer::addPage(const QSizeF& pageSize, const QImage& image, const QRectF& place,
                     const ImageOptions& options)
{
    if (!ok_ || finished_ || (!out_ && !sink_) || image.isNull() || pageSize.isEmpty() || place.isEmpty())
        return false;
    const Plan plan = PlanFor(image, options);
    if (!started_) {
        started_ = true;
        write(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
        reserveObject();  // 1: the catalogue, written at the end with the page tree
        reserveObject();  // 2: the page tree
    }
    // The stream's length is an object of its own after it, so that each band goes out as
    // soon as it is done, to a sink or a device alike (from the pool's threads, one at a
    // time): the page's encoded bytes are never held whole.
    const int imageId = newObject();
    const int lengthId = reserveObject();
    write("<< /Type /XObject /Subtype /Image " + plan.dictionary + " /Length " + QByteArray::number(lengthId) +
          " 0 R >>\nstream\n");
    qint64 length = 0;
    const bool encoded = Encode(plan, [&](QByteArray part) {
        length += part.size();
        write(part);
    });
    if (!encoded) return ok_ = false;  // what has gone out of the stream makes no image
    write(QByteArray("\nendstream\nendobj\n"));
    beginObject(lengthId);
    write(QByteArray::number(length) + "\nendobj\n");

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
    pages_.push_back(pageId);
    return true;
}

bool Writer::finish()
{
    if (!ok_ || finished_ || !started_) return false;
    finished_ = true;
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
        for (QChar c : title_) utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        infoId = newObject();
        write("<< /Title <" + utf16.toHex() + "> >>\nendobj\n");
    }
    const qint64 xref = offset_;
    QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(offsets_.size() + 1)) + "\n0000000000 65535 f \n";
    for (qint64 off : offsets_) table += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    table += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets_.size() + 1)) + " /Root 1 0 R" +
             (infoId ? " /Info " + QByteArray::number(infoId) + " 0 R" : QByteArray()) + " >>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    write(table);
    return ok_;
}

}  // namespace imaging::pdf
