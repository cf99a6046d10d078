// A small PDF writer for pages that each carry one image: the printed copy handed to CUPS,
// and a page saved as a PDF file. Each page is its own size; the image is placed at a
// rectangle in points and is never resampled, so the printer gets the pixels as they are.
//
// The image data are encoded in horizontal bands in parallel on the thread pool, and the
// bands make one image of the page:
//   - one-bit images: 1 bit per pixel, Flate (lossless; text copies stay sharp);
//   - grey images (8-bit grey, grey palettes): one channel, JPEG;
//   - everything else: three channels, JPEG (4:4:4, so coloured text keeps its edges).
// The JPEG bands are independent JPEG streams joined by restart markers into one baseline
// JPEG; the Flate bands are joined by flush points into one zlib stream.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

class QIODevice;

namespace imaging::pdf {

constexpr double kPointsPerInch = 72.0;
constexpr double kPointsPerCm = 72.0 / 2.54;

enum class Encoding {
    Auto,   // as described above
    Jpeg,   // JPEG even for a one-bit image (grey JPEG)
    Flate,  // lossless for every kind: 1 bit, 8-bit grey or 24-bit colour rows
};

struct ImageOptions {
    Encoding encoding = Encoding::Auto;
    int jpegQuality = 92;  // 1..100; a copy stays faithful from 90 up
};

// Where the bytes of a document or of an encoded image go, in order, one call at a time
// (for a page's image data possibly from the thread pool's threads).
using PartSink = std::function<void(QByteArray)>;

// Writes a PDF document page by page to a device opened for writing, or to a sink that
// takes the bytes as they are made. Either gets an image's data as each of its bands is
// done (from the thread pool's threads, one call at a time), so that they can be on their
// way while the rest of the page is encoded and the page's encoded bytes are never held
// whole here. Nothing is written before the first page; finish() writes the
// cross-reference table and the trailer. Every call after a failed write fails too.
class Writer {
public:
    explicit Writer(QIODevice* out);
    explicit Writer(PartSink sink);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void setTitle(const QString& title);  // the document's title (before the first page)

    // A page of pageSize points (width × height) with `image` drawn into `place`, a
    // rectangle in points from the page's top-left corner; a part outside the page is cut.
    bool addPage(const QSizeF& pageSize, const QImage& image, const QRectF& place,
                 const ImageOptions& options = {});
    bool finish();

    int pageCount() const { return int(pages_.size()); }

private:
    bool write(const QByteArray& bytes);
    bool write(const char* data, qint64 size);
    int newObject();  // records the offset of the object that starts now
    int reserveObject();
    void beginObject(int id);

    QIODevice* out_ = nullptr;
    PartSink sink_;
    QString title_;
    qint64 offset_ = 0;
    bool ok_ = true;
    bool started_ = false;
    bool finished_ = false;
    std::vector<qint64> offsets_;  // by object number - 1
    std::vector<int> pages_;       // object numbers of the pages
};

// The rows of one band: about 1/(4 × threads) of the page, and no more than about a
// megabyte of rows of `rowBytes` (0: colour rows of that width); a multiple of 16 rows,
// at least 16; a JPEG band keeps its restart interval within the format's 16 bits.
int BandRowsFor(int width, int height, int threads, qint64 rowBytes = 0);

}  // namespace imaging::pdf
