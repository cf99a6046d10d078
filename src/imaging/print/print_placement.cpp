#include "imaging/print/print_placement.h"

#include <algorithm>

namespace imaging {

namespace {
constexpr double kPtPerMm = 72.0 / 25.4;
constexpr double kPtPerRectUnit = 72.0 / 254.0;  // hundredths of a centimetre
}  // namespace

Placement PlaceOnSheet(const QSizeF& sheetMm, const PrintRect& rect)
{
    Placement p;
    const double shortSide = std::min(sheetMm.width(), sheetMm.height()) * kPtPerMm;
    const double longSide = std::max(sheetMm.width(), sheetMm.height()) * kPtPerMm;
    const double w = rect.Width * kPtPerRectUnit, h = rect.Height * kPtPerRectUnit;
    // Half a tenth of a millimetre of slack: a rectangle in tenths that rounds to the
    // sheet's size still fits it.
    const double slack = 0.05 * kPtPerMm;
    const bool fitsUpright = w <= shortSide + slack && h <= longSide + slack;
    p.landscape = !fitsUpright && w > h;
    p.pagePt = p.landscape ? QSizeF(longSide, shortSide) : QSizeF(shortSide, longSide);
    p.imagePt = QRectF((p.pagePt.width() - w) / 2 + rect.Left * kPtPerRectUnit,
                       (p.pagePt.height() - h) / 2 + rect.Top * kPtPerRectUnit, w, h);
    return p;
}

}  // namespace imaging
