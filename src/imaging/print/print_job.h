// The printer's "device context" behind ImgKitGetPrinterDC: one job of one or more pages
// (ImgKitPrintStart, ImgKitPrint, ImgKitPrintEnd for each) on the chosen printer, handed
// to the print server as it is made and closed when the context is released; or, on a
// system without any printer, a PDF file in the current folder.
#pragma once

#include "imaging/imgkit.h"

#include <QSizeF>
#include <QString>

namespace imaging {

// The name of the PDF file of a job without a printer: "ミラボ印刷-<yyyyMMdd-HHmmss>.pdf"
// for the first attempt, "-2", "-3" … added for the next ones (the file is created
// exclusively, so a name that exists is never written).
QString FallbackPdfName(const QString& folder, int attempt);

// The printer, sheet and copies a job goes to (printer empty: the no-printer PDF).
struct PrintTarget {
    QString printer;
    QString media;
    QSizeF sheetMm;
    int copies = 1;
};
PrintTarget PrintJobTarget(ImgKitDC dc);

// For tests: the last file written by a job without a printer in this run.
QString LastFallbackPdf();
// For tests: the no-printer file is told again, as at the start of a run.
void ResetPrintNoticesForTests();

}  // namespace imaging
