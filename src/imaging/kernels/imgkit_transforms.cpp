// Resize and the effects: negative, mirror, mosaic, emboss, blur and outline. Each one
// reads the image behind the handle, builds the result with the kernels and puts it back
// (or, for resize and mirror, under a new handle). A refused or failed operation leaves
// the image as it was and returns 0. What each accepts is listed in imgkit.h.
#include "imaging/imgkit.h"

#include "imaging/images/image_buffers.h"
#include "imaging/images/image_store.h"
#include "imaging/kernels/kernels.h"

namespace {

using imaging::ColorKindOf;
using imaging::KernelBytesPerPixel;

bool IsMono(const QImage& image)
{
    return image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
}

// An 8-bit palette image in a form the byte kernels understand: grey as Grayscale8 (the
// byte is the grey level), colour as RGB888.
QImage UnpackPalette(const QImage& image)
{
    return image.convertToFormat(imaging::PaletteIsGrey(image) ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
}

// The form to work in for images the kernels do not take, and back.
QImage::Format WorkFormat(const QImage& image)
{
    return image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB888;
}

// Runs a kernel on a byte image; palette images are unpacked first (and stay unpacked),
// other formats go through 24 or 32 bits and come back to their own format.
template <typename Kernel>
QImage OnBytes(const QImage& image, Kernel kernel)
{
    if (image.format() == QImage::Format_Indexed8) return kernel(UnpackPalette(image));
    if (KernelBytesPerPixel(image.format()) != 0) return kernel(image);
    QImage out = kernel(image.convertToFormat(WorkFormat(image)));
    return out.isNull() ? out : out.convertToFormat(image.format());
}

// Puts the result of `op` on the image behind `handle` in place of it.
template <typename Op>
int InPlace(ImgHandle handle, Op op)
{
    const auto image = imaging::Get(handle);
    if (!image) return 0;
    QImage out = op(*image);
    if (out.isNull()) return 0;
    return imaging::Replace(handle, std::move(out)) ? 1 : 0;
}

}  // namespace

ImgHandle ImgKitImageSize(ImgHandle image, const QString&, const QString&, int width, int height)
{
    const auto src = imaging::Get(image);
    if (!src || !imaging::SizeAllowed(width, height)) return 0;
    QImage out;
    if (IsMono(*src)) {
        // Smooth in grey, then back to one bit at the middle grey. The bits are those of
        // the conversion's own colour table (white first), never the source's: a scanned
        // page's table has black first, and its table on these bits printed the negative.
        const QImage grey = imaging::ResizedGrey(*src, width, height);
        if (!grey.isNull()) out = grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        if (!out.isNull()) {
            out.setDotsPerMeterX(src->dotsPerMeterX());
            out.setDotsPerMeterY(src->dotsPerMeterY());
        }
    } else {
        out = OnBytes(*src, [&](const QImage& i) { return imaging::Resized(i, width, height); });
        if (!out.isNull()) imaging::CopyMetadata(*src, out);
    }
    return imaging::Store(std::move(out));
}

int ImgKitColorReverse(ImgHandle image, const QString&, const QString&)
{
    // An image that no copy shares is inverted in its own buffer.
    if (imaging::Modify(image, [](QImage& img) { return img.isDetached() && imaging::InvertInPlace(img); })) return 1;
    return InPlace(image, [](const QImage& src) {
        if (src.format() == QImage::Format_Indexed8) {
            // The palette is negated: the bytes keep their meaning as indexes.
            QImage out = src;
            auto colours = out.colorTable();
            for (auto& c : colours) c = qRgba(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c), qAlpha(c));
            out.setColorTable(colours);
            return out;
        }
        QImage out = imaging::Inverted(src);
        if (out.isNull()) {
            out = src.copy();
            out.invertPixels(QImage::InvertRgb);
        }
        return out;
    });
}

ImgHandle ImgKitRotation(ImgHandle image, const QString&, const QString&, int code)
{
    if (code != 4) return 0;
    const auto src = imaging::Get(image);
    if (!src) return 0;
    QImage out = imaging::MirroredLeftRight(*src);
    if (out.isNull()) out = src->mirrored(true, false);
    return imaging::Store(std::move(out));
}

int ImgKitTurnHalf(ImgHandle image)
{
    return InPlace(image, [](const QImage& src) {
        // Both ways on the pool for byte and one-bit images, Qt's own for the rest.
        QImage out = imaging::MirroredLeftRight(src, true);
        if (out.isNull()) out = src.mirrored(true, true);
        if (!out.isNull()) imaging::CopyMetadata(src, out);
        return out;
    });
}

int ImgKitMosaic(ImgHandle image, const QString&, const QString&, int cell)
{
    if (cell < 1) return 0;
    if (imaging::Modify(image, [cell](QImage& img) {
            return img.isDetached() && img.format() != QImage::Format_Indexed8 && imaging::MosaicInPlace(img, cell);
        }))
        return 1;
    return InPlace(image, [cell](const QImage& src) {
        if (IsMono(src)) return imaging::Mosaic(src.convertToFormat(QImage::Format_Mono), cell);
        return OnBytes(src, [cell](const QImage& i) { return imaging::Mosaic(i, cell); });
    });
}

int ImgKitEmboss(ImgHandle image, const QString&, const QString&)
{
    return InPlace(image, [](const QImage& src) {
        if (ColorKindOf(src) != kKindGrey8) return QImage();
        return OnBytes(src, [](const QImage& i) { return imaging::Emboss(i); });
    });
}

int ImgKitFilter(ImgHandle image, const QString&, const QString&, int kind)
{
    if (kind != 0 && kind != 3) return 0;
    return InPlace(image, [kind](const QImage& src) {
        const int colour = ColorKindOf(src);
        if (colour != 5 && colour != 7) return QImage();
        return OnBytes(src, [kind](const QImage& i) { return kind == 0 ? imaging::Blur(i) : imaging::Outline(i); });
    });
}
