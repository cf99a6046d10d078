// Where the originals go on a combined sheet (2in1, 4in1) and on an ID-card copy, in
// millimetres from the top-left corner of the sheet's printable area.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <vector>

namespace copy {

// The order of the cells of 4in1: along the rows first (横) or down the columns (縦).
enum class CombineOrder { Rows, Columns };

// One original on the sheet: its cell, the rectangle it is printed into (centred in the
// cell, its aspect kept), whether it is turned a quarter turn clockwise, and the ratio of
// its printed size to its own.
struct Placement {
    QRectF cell;
    QRectF image;
    bool turned = false;
    double scale = 1;
};

// An original of `original` placed in `cell`: reduced as far as the cell needs (never
// enlarged), turned where that makes it larger.
Placement PlaceInCell(const QRectF& cell, const QSizeF& original);

// The cells of a sheet for `count` originals (2 or 4; any other count gives one cell, the
// whole sheet), in reading order. 2in1 halves the sheet across its longer side. With
// `turned`, the originals lie turned on the sheet, which is read turned a quarter back: the
// order is that of the sheet as it is read.
std::vector<QRectF> CombineCells(const QSizeF& sheet, int count, CombineOrder order, bool turned);

// The places of the originals of one sheet, in the order they were read (at most `count`).
// Whether the sheet is read turned follows its first original.
std::vector<Placement> CombineLayout(const QSizeF& sheet, int count, CombineOrder order,
                                     const std::vector<QSizeF>& originals);

// The ID card (ISO ID-1) and the area scanned for each side: the card with a margin all
// round, from the bed's origin corner moved by the dialog's offset.
inline constexpr double kIdCardWidthMm = 85.6;
inline constexpr double kIdCardHeightMm = 54.0;
inline constexpr double kIdCardMarginMm = 5.0;
QRectF IdCardScanArea(const QPointF& offsetMm);

// The two sides of an ID-card copy: the front centred in the upper half of the sheet, the
// back in the lower half, at 100 % (smaller only where a half is smaller than the area).
std::vector<Placement> IdCardLayout(const QSizeF& sheet, const QSizeF& area);

}  // namespace copy
