// Where a print lands on the sheet. A copier centres the copy on the physical sheet, so
// that a copy as wide as the sheet loses only the printer's own unprintable strip, split
// evenly; a copy larger than the sheet turns the sheet to its own orientation and is cut
// evenly around the centre, as a copier's enlargement is. The copy is never rescaled.
#pragma once

#include "imaging/imgkit.h"

#include <QRectF>
#include <QSizeF>

namespace imaging {

struct Placement {
    QSizeF pagePt;     // the sheet as the page is laid out (landscape when turned)
    QRectF imagePt;    // the image's rectangle from the page's top-left corner
    bool landscape = false;
};

// The sheet in millimetres (either orientation) and the rectangle of the print. The
// rectangle's own Left and Top move it from the centred position.
Placement PlaceOnSheet(const QSizeF& sheetMm, const PrintRect& rect);

}  // namespace imaging
