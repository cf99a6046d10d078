/*
 * Measures the originals in millimetres, has the layout place them on the sheet, and turns the
 * places back into pixels for ComposeSheet. Both kinds of sheet end in Compose. One dpi serves in
 * both directions, so an original at scale 1 keeps its pixel size, give or take the rounding.
 */
#include "logic/combine_sheet.h"

#include "imaging/copy_kernels.h"

#include <cmath>

namespace copy {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kBorderMm = 0.2;  // a thin line, one or two dots at copying resolutions

QSizeF MmOf(const QImage& image, double dpi) { return QSizeF(image.width(), image.height()) * (kMmPerInch / dpi); }

// An inch is 0.0254 m: 600 dpi gives 23622.
int DotsPerMeter(double dpi) { return int(std::lround(dpi / 0.0254)); }

Sheet Compose(const std::vector<QImage>& images, const std::vector<Placement>& places, const QSizeF& sheetMm,
              double dpi, bool border)
{
    std::vector<imaging::SheetPiece> pieces;
    for (size_t i = 0; i < places.size() && i < images.size(); ++i)
        pieces.push_back({images[i], PixelsOf(places[i].image, dpi), places[i].turned});
    const QSize size = PixelsOf(QRectF(QPointF(0, 0), sheetMm), dpi).size();
    // At 300 dpi 2.36 rounds to 2 dots; the lower bound keeps a line of one dot below about 64
    // dpi.
    const int borderPx = std::max(1, int(std::lround(kBorderMm * dpi / kMmPerInch)));
    Sheet s;
    s.image = imaging::ComposeSheet(size, DotsPerMeter(dpi), pieces, border, borderPx);
    s.scale = places.empty() ? 1 : places.front().scale;
    return s;
}

}  // namespace

// The edges are rounded, not the sizes, so rectangles that share an edge still meet. At 254 dpi
// (10 pixels a millimetre) edges at 0, 10.06 and 20.12 mm become 0, 101 and 201: widths 101 and
// 100, where rounding each width would give 202 in all.
QRect PixelsOf(const QRectF& mm, double dpi)
{
    const double k = dpi / kMmPerInch;
    const int left = int(std::lround(mm.left() * k)), top = int(std::lround(mm.top() * k));
    return QRect(left, top, int(std::lround(mm.right() * k)) - left, int(std::lround(mm.bottom() * k)) - top);
}

Sheet CombinedSheet(const std::vector<QImage>& originals, const QSizeF& sheetMm, double dpi, int count,
                    CombineOrder order, bool border)
{
    // The negated test also refuses a NaN.
    if (originals.empty() || !(dpi > 0)) return {};
    std::vector<QSizeF> sizes;
    for (const QImage& o : originals) sizes.push_back(MmOf(o, dpi));
    return Compose(originals, CombineLayout(sheetMm, count, order, sizes), sheetMm, dpi, border);
}

Sheet IdCardSheet(const QImage& front, const QImage& back, const QSizeF& sheetMm, double dpi)
{
    if (front.isNull() || back.isNull() || !(dpi > 0)) return {};
    // Both places come from the front's size alone, so the back should be a scan of the same area.
    return Compose({front, back}, IdCardLayout(sheetMm, MmOf(front, dpi)), sheetMm, dpi, false);
}

}  // namespace copy
