// BMP, JPEG and PDF files: saving (all three) and loading (BMP and JPEG) through the image
// store.
#include "imaging/imgkit.h"

#include "imaging/files/image_files.h"
#include "imaging/images/image_store.h"
#include "platform/debug_log.h"

// A handle that yields no image and an empty path both return 0 before any file is touched. The
// two unnamed strings and the last int are accepted but ignored.
int ImgKitBmpFileSave(const QString& path, ImgHandle image, const QString&, const QString&, int)
{
    const auto img = imaging::Get(image);
    if (!img || path.isEmpty()) return 0;
    return imaging::SaveBmp(path, *img) ? 1 : 0;
}

int ImgKitJpegFileSave(const QString& path, ImgHandle image, const QString&, const QString&, int quality, int mono)
{
    const auto img = imaging::Get(image);
    if (!img || path.isEmpty()) return 0;
    return imaging::SaveJpeg(path, *img, quality, mono != 0) ? 1 : 0;
}

int ImgKitPdfFileSave(const QString& path, ImgHandle image, const QString&, const QString&, const PrintRect* page,
                      int quality, int mono)
{
    const auto img = imaging::Get(image);
    if (!img || path.isEmpty() || !page) return 0;
    const int kind = imaging::ColorKindOf(*img);
    // Images of these three kinds go into the PDF as JPEG at `quality`; other kinds, one-bit among
    // them, are stored losslessly, so `quality` has no effect on them.
    const bool jpeg = kind == kKindGrey8 || kind == kKindPalette8 || kind == kKindColour24;
    // Page sides arrive in hundredths of a centimetre: 2100 × 2970 becomes 21.0 × 29.7 cm.
    const QSizeF cm(page->Width / 100.0, page->Height / 100.0);
    return imaging::SavePdf(path, *img, cm, jpeg, quality, mono != 0) ? 1 : 0;
}

ImgHandle ImgKitFileLoad(const QString& path, const QString&, const QString&)
{
    if (path.isEmpty()) return 0;
    // A failed load arrives here as a null image, so the handle is the one thing to test; 0 means
    // failure to the caller too.
    const ImgHandle h = imaging::Store(imaging::LoadImageFile(path));
    if (!h) qCDebug(lcMirabo) << "file refused by the loader:" << path;
    return h;
}
