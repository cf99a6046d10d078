// The imaging layer: scanning, display, printing, transforms and image files behind
// twenty ImgKit functions. Images live in a handle table; a handle is a 32-bit value and
// 0 means none or failure. Every function given 0 or a released handle fails the usual
// way (a 0 result) and never crashes. All functions are called on the GUI thread.
#pragma once

#include <QString>
#include <cstdint>

class QWidget;

using ImgHandle = uint32_t;

// Parameters and result of a scan. The area is in inches from the top-left corner.
struct ScanParams {
    int16_t Kind;       // 0 black and white, 1 reduced colour (grey), 2 colour high, 3 colour draft
    int16_t Reserved;
    float Left;
    float Top;
    float Right;
    float Bottom;
    float Dpi;
    int32_t Status;     // set by the scan: 0 when a whole image arrived
};
static_assert(sizeof(ScanParams) == 28);

// Colour kinds: 0 one bit, 1/2 four-bit grey/colour, 3/4 eight-bit grey/colour palette,
// 5 24-bit, 6 16-bit, 7 32-bit.
struct ImageInfo {
    int32_t Width;
    int32_t Height;
    int32_t ColorKind;
    int32_t Reserved[2];
};
static_assert(sizeof(ImageInfo) == 20);

// The rectangle of a print, in hundredths of a centimetre from the top-left corner of
// the printable area.
struct PrintRect {
    int32_t Left;
    int32_t Top;
    int32_t Width;
    int32_t Height;
};
static_assert(sizeof(PrintRect) == 16);

// The printer's "device context": a page being printed on the default printer.
struct ImgKitPrintJob;
using ImgKitDC = ImgKitPrintJob*;

// Scanning.
ImgHandle ImgKitScanEasy(QWidget* window, ScanParams* params);
ImgHandle ImgKitScan(QWidget* window, ScanParams* params);
int ImgKitScanSelect(QWidget* window);

// Images.
ImgHandle ImgKitCopy(ImgHandle image, const QString& caption, const QString& message);
int ImgKitImageInfo(ImgHandle image, ImageInfo* info);
ImgHandle ImgKitImageSize(ImgHandle image, const QString& caption, const QString& message,
                          int width, int height);
ImgHandle ImgKitGetFromClipBrd(QWidget* window);
void ImgKitMemFree(ImgHandle image);

// Files.
int ImgKitBmpFileSave(const QString& path, ImgHandle image, const QString& caption,
                      const QString& message, int flags);
int ImgKitJpegFileSave(const QString& path, ImgHandle image, const QString& caption,
                       const QString& message, int quality, int mono);
ImgHandle ImgKitFileLoad(const QString& path, const QString& caption, const QString& message);

// Display: the whole image fitted to the window's client area.
int ImgKitDisplay(QWidget* window, ImgHandle image, int mode);

// Printing.
ImgKitDC ImgKitGetPrinterDC();           // the default printer's device context
void ImgKitReleasePrinterDC(ImgKitDC dc);
int ImgKitPrintStart(ImgKitDC dc, int flags);
int ImgKitPrint(QWidget* window, ImgKitDC dc, ImgHandle image, const PrintRect* rect, int flags);
int ImgKitPrintEnd(ImgKitDC dc);

// Transforms.
int ImgKitColorReverse(ImgHandle image, const QString& caption, const QString& message);
ImgHandle ImgKitRotation(ImgHandle image, const QString& caption, const QString& message, int code);
int ImgKitMosaic(ImgHandle image, const QString& caption, const QString& message, int cell);
int ImgKitEmboss(ImgHandle image, const QString& caption, const QString& message);
int ImgKitFilter(ImgHandle image, const QString& caption, const QString& message, int kind);
