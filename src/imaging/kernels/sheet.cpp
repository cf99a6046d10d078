// Combined sheets: originals turned, reduced and placed on one white page.
#include "imaging/copy_kernels.h"
#include "imaging/images/image_buffers.h"
#include "imaging/kernels/kernels.h"

#include <QTransform>
#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

// Goes by the format and not by the pixels: an RGB image counts as colour even if every pixel in
// it is grey. A one-bit image never does, whatever its two palette entries are.
bool IsColour(const QImage& image)
{
    if (image.depth() == 1) return false;
    if (image.format() == QImage::Format_Grayscale8) return false;
    return !(image.format() == QImage::Format_Indexed8 && image.isGrayscale());
}

// The piece in the sheet's format at the target's size.
QImage Fitted(const SheetPiece& piece, QImage::Format format)
{
    QImage src = piece.image;
    // The turn comes before the resize, so the target's width and height are those of the piece as
    // it lies on the sheet.
    if (piece.turned) src = src.transformed(QTransform().rotate(90));  // clockwise: y runs down
    const int w = piece.target.width(), h = piece.target.height();
    if (src.isNull() || w <= 0 || h <= 0) return {};
    if (src.depth() == 1) {
        const QImage grey = ResizedGrey(src, w, h);
        return format == QImage::Format_Grayscale8 ? grey : grey.convertToFormat(format);
    }
    // Converted before the resize, so that real grey or colour values are scaled and not palette
    // indexes.
    if (src.format() != format) src = src.convertToFormat(format);
    return Resized(src, w, h);
}

// Sets every byte of the rectangle to `value`, so in RGB it can give only greys. Parts outside the
// sheet are cut off, and with no overlap the loop does not run.
void Fill(QImage& sheet, const QRect& r, uchar value)
{
    const QRect c = r.intersected(sheet.rect());
    const int bpp = sheet.depth() / 8;
    for (int y = c.top(); y <= c.bottom(); ++y)
        std::memset(sheet.scanLine(y) + qsizetype(c.left()) * bpp, value, size_t(c.width()) * size_t(bpp));
}

}  // namespace

// Later pieces cover earlier ones, and one coloured piece makes the whole sheet RGB. The result is
// null when the sheet or a piece cannot be made; empty pieces are only skipped.
QImage ComposeSheet(QSize size, int dotsPerMeter, const std::vector<SheetPiece>& pieces, bool border, int borderPx)
{
    const bool colour = std::any_of(pieces.begin(), pieces.end(), [](const SheetPiece& p) { return IsColour(p.image); });
    const QImage::Format format = colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
    QImage sheet = NewImage(size.width(), size.height(), format);
    if (sheet.isNull()) return sheet;
    sheet.setDotsPerMeterX(dotsPerMeter);
    sheet.setDotsPerMeterY(dotsPerMeter);
    // Needed because the buffer may be a reused one with old contents.
    sheet.fill(Qt::white);
    const int bpp = sheet.depth() / 8;
    for (const SheetPiece& piece : pieces) {
        if (piece.image.isNull() || piece.target.isEmpty()) continue;
        const QImage fitted = Fitted(piece, format);
        if (fitted.isNull()) return {};
        // A target may reach over the sheet's edge. With its left at -10, c.left() is 0 and the
        // copy starts 10 pixels into the fitted row.
        const QRect c = piece.target.intersected(sheet.rect());
        for (int y = c.top(); y <= c.bottom(); ++y)
            std::memcpy(sheet.scanLine(y) + qsizetype(c.left()) * bpp,
                        fitted.constScanLine(y - piece.target.top()) + qsizetype(c.left() - piece.target.left()) * bpp,
                        size_t(c.width()) * size_t(bpp));
        if (border && borderPx > 0) {
            const QRect t = piece.target;
            // The frame lies inside the target, over the piece's own edge, and is never thicker
            // than the target. QRect's bottom() is its last row: top 100, height 50 and b 3 give
            // bottom 149, so the lower bar covers rows 147 to 149.
            const int b = std::min({borderPx, t.width(), t.height()});
            Fill(sheet, QRect(t.left(), t.top(), t.width(), b), 0);
            Fill(sheet, QRect(t.left(), t.bottom() - b + 1, t.width(), b), 0);
            Fill(sheet, QRect(t.left(), t.top(), b, t.height()), 0);
            Fill(sheet, QRect(t.right() - b + 1, t.top(), b, t.height()), 0);
        }
    }
    return sheet;
}

}  // namespace imaging
