// The combined and ID-card sheets as images: the layout's places in pixels, the originals
// composed there.
#pragma once

#include "logic/combine_layout.h"

#include <QImage>
#include <vector>

namespace copy {

struct Sheet {
    QImage image;      // null when it could not be made
    double scale = 1;  // the first original's ratio, for the window to say
};

// A sheet of `sheetMm` at `dpi` (the resolution of the originals too) with the originals
// of one sheet placed as CombineLayout says; `border` draws a thin line round each.
Sheet CombinedSheet(const std::vector<QImage>& originals, const QSizeF& sheetMm, double dpi, int count,
                    CombineOrder order, bool border);

// The ID card's sheet: the front's scan in the upper half, the back's in the lower.
Sheet IdCardSheet(const QImage& front, const QImage& back, const QSizeF& sheetMm, double dpi);

// The pixels of a rectangle in millimetres at `dpi`, rounded to whole pixels.
QRect PixelsOf(const QRectF& mm, double dpi);

}  // namespace copy
