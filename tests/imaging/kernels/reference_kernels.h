// Plain reference versions of the kernels, written for clarity, not speed: the fast ones
// must give the same bytes.
#pragma once

#include "support/images.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <functional>

namespace reference {

// A 3 × 3 neighbourhood operation with replicated borders, per channel byte.
inline QImage Neighbourhood(const QImage& src, const std::function<int(const int (&)[3][3])>& f)
{
    // Starts with undefined contents. The loops write each channel byte of each pixel, but not the
    // filler bytes at the row ends.
    QImage dst(src.size(), src.format());
    const int ch = testing_support::Channels(src), w = src.width(), h = src.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < ch; ++c) {
                int n[3][3];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Clamping repeats the edge pixel: at (0, 0) the four entries with dy and
                        // dx of -1 or 0 all read the corner itself.
                        const int yy = std::clamp(y + dy, 0, h - 1), xx = std::clamp(x + dx, 0, w - 1);
                        n[dy + 1][dx + 1] = src.constScanLine(yy)[xx * ch + c];
                    }
                // Clamped before the cast, because a uchar would wrap: 300 would become 44.
                dst.scanLine(y)[x * ch + c] = uchar(std::clamp(f(n), 0, 255));
            }
    return dst;
}

inline QImage Blur(const QImage& src)
{
    return Neighbourhood(src, [](const int (&n)[3][3]) {
        const int k[3] = {1, 2, 1};
        int s = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s += k[i] * k[j] * n[i][j];
        // The nine weights add up to 16 and the 8 rounds to nearest. A lone 160 gives (4 * 160 +
        // 8) / 16 = 40 at its own place.
        return (s + 8) / 16;
    });
}

inline QImage Outline(const QImage& src)
{
    return Neighbourhood(src, [](const int (&n)[3][3]) {
        int s = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s += n[i][j];
        // The sum includes the centre, so this is eight times the centre less its neighbours. A
        // lone 20 gives 180 - 20 = 160, stored as 95.
        return 255 - std::min(255, std::abs(9 * n[1][1] - s));
    });
}

inline QImage Emboss(const QImage& src)
{
    return Neighbourhood(src, [](const int (&n)[3][3]) { return 128 + n[2][2] - n[0][0]; });
}

// The cell must be at least 1, since the loops advance by it and 0 would never end.
inline QImage Mosaic(const QImage& src, int cell)
{
    QImage dst(src.size(), src.format());
    const int ch = testing_support::Channels(src), w = src.width(), h = src.height();
    for (int y0 = 0; y0 < h; y0 += cell)
        for (int x0 = 0; x0 < w; x0 += cell)
            for (int c = 0; c < ch; ++c) {
                // Cells cut by the right or lower edge average only the pixels they hold.
                const int y1 = std::min(h, y0 + cell), x1 = std::min(w, x0 + cell);
                int sum = 0, n = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x, ++n) sum += src.constScanLine(y)[x * ch + c];
                // Adding n / 2 rounds halves up: 2, 3, 6 and 7 give (18 + 2) / 4 = 5.
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) dst.scanLine(y)[x * ch + c] = uchar((sum + n / 2) / n);
            }
    return dst;
}

}  // namespace reference
