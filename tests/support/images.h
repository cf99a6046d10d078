// Small images and plain reference versions of the kernels for the imaging tests.
#pragma once

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace fixtures {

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

inline int Channels(const QImage& image) { return image.depth() / 8; }

// The pixel bytes of an image, without the filler at the ends of the rows.
inline std::vector<uchar> Bytes(const QImage& image)
{
    std::vector<uchar> out;
    const qsizetype used = (qsizetype(image.width()) * image.depth() + 7) / 8;
    for (int y = 0; y < image.height(); ++y) out.insert(out.end(), image.constScanLine(y), image.constScanLine(y) + used);
    return out;
}

// Reference 3 × 3 neighbourhood operation with replicated borders, per channel byte.
inline QImage Neighbourhood(const QImage& src, const std::function<int(const int (&)[3][3])>& f)
{
    QImage dst(src.size(), src.format());
    const int ch = Channels(src), w = src.width(), h = src.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < ch; ++c) {
                int n[3][3];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int yy = std::clamp(y + dy, 0, h - 1), xx = std::clamp(x + dx, 0, w - 1);
                        n[dy + 1][dx + 1] = src.constScanLine(yy)[xx * ch + c];
                    }
                dst.scanLine(y)[x * ch + c] = uchar(std::clamp(f(n), 0, 255));
            }
    return dst;
}

inline QImage RefBlur(const QImage& src)
{
    return Neighbourhood(src, [](const int (&n)[3][3]) {
        const int k[3] = {1, 2, 1};
        int s = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s += k[i] * k[j] * n[i][j];
        return (s + 8) / 16;
    });
}

inline QImage RefOutline(const QImage& src)
{
    return Neighbourhood(src, [](const int (&n)[3][3]) {
        int s = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s += n[i][j];
        return 255 - std::min(255, std::abs(9 * n[1][1] - s));
    });
}

inline QImage RefEmboss(const QImage& src)
{
    return Neighbourhood(src, [](const int (&n)[3][3]) { return 128 + n[2][2] - n[0][0]; });
}

inline QImage RefMosaic(const QImage& src, int cell)
{
    QImage dst(src.size(), src.format());
    const int ch = Channels(src), w = src.width(), h = src.height();
    for (int y0 = 0; y0 < h; y0 += cell)
        for (int x0 = 0; x0 < w; x0 += cell)
            for (int c = 0; c < ch; ++c) {
                const int y1 = std::min(h, y0 + cell), x1 = std::min(w, x0 + cell);
                int sum = 0, n = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x, ++n) sum += src.constScanLine(y)[x * ch + c];
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) dst.scanLine(y)[x * ch + c] = uchar((sum + n / 2) / n);
            }
    return dst;
}

}  // namespace fixtures
