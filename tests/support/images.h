// Images in the tests: small images made from values, seeded random ones, one-bit pages,
// their bytes, how far two images are apart, and what a handle of the imaging layer holds.
#pragma once

#include "imaging/images/image_store.h"
#include "imaging/imgkit.h"

#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace testing_support {

// A grey image from rows of values.
inline QImage Grey(const std::vector<std::vector<int>>& rows)
{
    QImage image(int(rows[0].size()), int(rows.size()), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.scanLine(y)[x] = uchar(rows[size_t(y)][size_t(x)]);
    return image;
}

inline QImage Filled(int w, int h, QImage::Format format, int value)
{
    QImage image(w, h, format);
    image.fill(uint(value));
    return image;
}

inline QImage Random(int w, int h, QImage::Format format, unsigned seed = 1)
{
    QImage image(w, h, format);
    std::mt19937 gen(seed);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (qsizetype i = 0; i < image.bytesPerLine(); ++i) row[i] = uchar(gen());
    }
    if (format == QImage::Format_RGB32)  // opaque, as Qt keeps it
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.scanLine(y)[4 * x + 3] = 0xFF;
    return image;
}

// A one-bit image as the scanner gives one (index 0 black, 1 white), every pixel `index`.
inline QImage OneBit(int w, int h, int index)
{
    QImage image(w, h, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(uint(index));
    return image;
}

// A one-bit image of random pixels, index 0 black, 1 white.
inline QImage RandomOneBit(int w, int h, unsigned seed = 5)
{
    QImage image = Random(w, h, QImage::Format_Mono, seed);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return image;
}

inline int Channels(const QImage& image) { return image.depth() / 8; }

// The pixel bytes of an image, without the filler at the ends of the rows.
inline std::vector<uchar> Bytes(const QImage& image)
{
    std::vector<uchar> out;
    const qsizetype used = (qsizetype(image.width()) * image.depth() + 7) / 8;
    for (int y = 0; y < image.height(); ++y) out.insert(out.end(), image.constScanLine(y), image.constScanLine(y) + used);
    return out;
}

// The mean difference of two images per colour channel (0..255), both seen as 24-bit
// colour; far above any tolerance when either is null or their sizes differ.
inline double MeanDifference(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size()) return 1e9;
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int i = 0; i < x.width() * 3; ++i) sum += std::abs(int(x.constScanLine(r)[i]) - int(y.constScanLine(r)[i]));
    return sum / (double(x.width()) * x.height() * 3);
}

// A black grey page held by the imaging layer (the caller frees the handle).
inline ImgHandle BlackImage(int w, int h) { return imaging::Store(Filled(w, h, QImage::Format_Grayscale8, 0)); }

// The image a handle holds (null for none), whether it holds one, and its colour kind
// (-1 for none).
inline QImage ImageOf(ImgHandle h) { return imaging::Get(h).value_or(QImage()); }

inline bool Live(ImgHandle h) { return imaging::Get(h).has_value(); }

inline int Kind(ImgHandle h)
{
    ImageInfo info{};
    return ImgKitImageInfo(h, &info) ? info.ColorKind : -1;
}

}  // namespace testing_support
