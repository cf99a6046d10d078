#include "logic/combine_layout.h"

#include <algorithm>

namespace copy {

namespace {

// A rectangle of the sheet as it is read turned a quarter anticlockwise (its width the
// sheet's height), back on the sheet: the reading frame's top-left is the sheet's top-right.
QRectF FromTurned(const QRectF& r, double sheetWidth)
{
    return QRectF(sheetWidth - r.y() - r.height(), r.x(), r.height(), r.width());
}

QRectF Centred(const QRectF& cell, double w, double h)
{
    return QRectF(cell.x() + (cell.width() - w) / 2, cell.y() + (cell.height() - h) / 2, w, h);
}

// The cells of a sheet of w × h read as it lies.
std::vector<QRectF> CellsOf(double w, double h, int count, CombineOrder order)
{
    if (count == 2) {
        if (w > h) return {QRectF(0, 0, w / 2, h), QRectF(w / 2, 0, w / 2, h)};
        return {QRectF(0, 0, w, h / 2), QRectF(0, h / 2, w, h / 2)};
    }
    if (count == 4) {
        const QRectF tl(0, 0, w / 2, h / 2), tr(w / 2, 0, w / 2, h / 2), bl(0, h / 2, w / 2, h / 2),
            br(w / 2, h / 2, w / 2, h / 2);
        if (order == CombineOrder::Columns) return {tl, bl, tr, br};
        return {tl, tr, bl, br};
    }
    return {QRectF(0, 0, w, h)};
}

}  // namespace

Placement PlaceInCell(const QRectF& cell, const QSizeF& original)
{
    Placement p;
    p.cell = cell;
    const double ow = original.width(), oh = original.height();
    if (ow <= 0 || oh <= 0) {
        p.image = QRectF(cell.center(), QSizeF(0, 0));
        p.scale = 0;
        return p;
    }
    const double plain = std::min(cell.width() / ow, cell.height() / oh);
    const double turned = std::min(cell.width() / oh, cell.height() / ow);
    // A square original, or one that gains nothing, stays upright; one that fits either
    // way at its own size is printed at its own size, upright where it fits so.
    p.turned = turned > plain * (1 + 1e-9) && plain < 1;
    p.scale = std::min(1.0, p.turned ? turned : plain);
    p.image = p.turned ? Centred(cell, oh * p.scale, ow * p.scale) : Centred(cell, ow * p.scale, oh * p.scale);
    return p;
}

std::vector<QRectF> CombineCells(const QSizeF& sheet, int count, CombineOrder order, bool turned)
{
    const double w = sheet.width(), h = sheet.height();
    if (!turned) return CellsOf(w, h, count, order);
    std::vector<QRectF> cells = CellsOf(h, w, count, order);
    for (QRectF& c : cells) c = FromTurned(c, w);
    return cells;
}

std::vector<Placement> CombineLayout(const QSizeF& sheet, int count, CombineOrder order,
                                     const std::vector<QSizeF>& originals)
{
    if (originals.empty()) return {};
    // Every cell has the same size: the first original decides how the sheet is read.
    const bool turned = PlaceInCell(CombineCells(sheet, count, order, false).front(), originals.front()).turned;
    const std::vector<QRectF> cells = CombineCells(sheet, count, order, turned);
    std::vector<Placement> out;
    for (size_t i = 0; i < originals.size() && i < cells.size(); ++i) out.push_back(PlaceInCell(cells[i], originals[i]));
    return out;
}

QRectF IdCardScanArea(const QPointF& offsetMm)
{
    return QRectF(std::max(0.0, offsetMm.x()), std::max(0.0, offsetMm.y()), kIdCardWidthMm + 2 * kIdCardMarginMm,
                  kIdCardHeightMm + 2 * kIdCardMarginMm);
}

std::vector<Placement> IdCardLayout(const QSizeF& sheet, const QSizeF& area)
{
    // The upper and the lower half, also on a landscape sheet.
    const double w = sheet.width(), h = sheet.height() / 2;
    std::vector<Placement> out;
    for (const QRectF& cell : {QRectF(0, 0, w, h), QRectF(0, h, w, h)}) {
        Placement p;
        p.cell = cell;
        p.scale = area.isEmpty() ? 0 : std::min({1.0, w / area.width(), h / area.height()});
        p.image = Centred(cell, area.width() * p.scale, area.height() * p.scale);
        out.push_back(p);
    }
    return out;
}

}  // namespace copy
