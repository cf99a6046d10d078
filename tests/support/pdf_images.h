// Reading a PDF back with poppler's tools: the images of its pages (pdfimages -list), the
// first image's pixels as poppler decodes them, the pages' count and size (pdfinfo), the
// first page rendered (pdftoppm), and the size and place of what was printed on it.
#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

namespace testing_support {

struct PdfImage {
    int page = 0;  // from 1
    int width = 0, height = 0, components = 0, bpc = 0;
    QString colour, encoding;  // "rgb", "gray", …; "jpeg", "image" (Flate), …
    double xppi = 0, yppi = 0;
};

// Every image of every page, in the document's order.
std::vector<PdfImage> PdfImages(const QString& pdf);
// The first image of the PDF as poppler decodes it (written into dir); null on failure.
QImage PdfFirstImage(const QString& pdf, const QString& dir);
// The first page's size in points ("Page size: w x h pts"); empty on failure.
QSizeF PdfPageSize(const QString& pdf);
// The number of pages; -1 when pdfinfo cannot read the file.
int PdfPageCount(const QString& pdf);

// The size in centimetres of the image of each page, which may be stored in bands: the
// widest band's width and the bands' heights summed, each at its own resolution (bands
// without one are passed over).
std::vector<QSizeF> PdfPageImagesCm(const QString& pdf);
// The same for the first page alone, and how many bands its image has; false when the
// page has no image or one without a resolution.
bool PdfImageSizeCm(const QString& pdf, double* widthCm, double* heightCm, int* bands);

// The first page rendered in grey at dpi; null when it fails.
QImage RenderPdf(const QString& pdf, int dpi);
// The bounding box of the pixels darker than 128, and the share of dark pixels inside it.
QRect DarkBox(const QImage& gray, double* fill = nullptr);
// The dark box of the first page rendered at dpi, in centimetres from the page's top-left
// corner; empty when the page does not render.
QRectF PdfDarkBoxCm(const QString& pdf, int dpi, double* fill = nullptr);

// Waits until a file exists, is not empty and pdfinfo reads it; false after timeoutMs.
bool WaitForPdf(const QString& path, int timeoutMs);

}  // namespace testing_support
