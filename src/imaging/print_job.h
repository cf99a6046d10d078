// The printer's "device context" behind ImgKitGetPrinterDC: one job on the default printer,
// or, on a system without any printer, a PDF file in the current folder.
#pragma once

#include "imaging/imgkit.h"

#include <QImage>
#include <QRectF>
#include <QString>

namespace imaging {

// The name of the PDF file of a job without a printer: "ミラボ印刷-<yyyyMMdd-HHmmss>.pdf",
// with "-2", "-3" … added when that file exists already.
QString FallbackPdfName(const QString& folder);

// The rectangle in printer dots of a PrintRect (hundredths of a centimetre) at a resolution.
QRectF PrintRectToDots(const PrintRect& rect, double dotsPerInch);

// The rows of one band when a page is streamed to the printer: about 8 MB of pixels.
int BandRows(const QImage& image);

// For tests: the output file of a job without a printer; empty for a printer.
QString PrintJobPdfFile(ImgKitDC dc);

}  // namespace imaging
