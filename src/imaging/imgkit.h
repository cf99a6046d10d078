// The imaging layer: scanning, display, printing, transforms and image files behind
// twenty ImgKit functions. Images live in a handle table; a handle is a 32-bit value and
// 0 means none or failure. Every function given 0 or a released handle fails the usual
// way (a 0 result) and never crashes. All functions are called on the GUI thread.
#pragma once

#include <QString>
#include <cstdint>
#include <utility>

class QWidget;

using ImgHandle = uint32_t;

// Scan kinds (ScanParams::Kind).
inline constexpr int16_t kScanBlackAndWhite = 0;
inline constexpr int16_t kScanGrey = 1;          // reduced colour
inline constexpr int16_t kScanColourHigh = 2;
inline constexpr int16_t kScanColourDraft = 3;

// Scan statuses (ScanParams::Status): the scanner's own codes (SANE's, below 100), and
// failures of the layer's own.
inline constexpr int32_t kScanStatusGood = 0;         // a whole image arrived
inline constexpr int32_t kScanStatusCancelled = 2;    // the user cancelled, or "中止"
inline constexpr int32_t kScanStatusFeederEmpty = 7;  // the feeder is empty
inline constexpr int32_t kScanStatusNoDevice = 101;   // no scanner found
inline constexpr int32_t kScanStatusTooLarge = 103;   // beyond the memory of one image
inline constexpr int32_t kScanStatusBadRequest = 104;
inline constexpr int32_t kScanStatusAbandoned = 106;  // the scanner process was ended

// Parameters and result of a scan. The area is in inches from the top-left corner.
struct ScanParams {
    int16_t Kind;       // a scan kind
    int16_t Reserved;
    float Left;
    float Top;
    float Right;
    float Bottom;
    float Dpi;
    int32_t Status;     // set by the scan: 0 when a whole image arrived
};
static_assert(sizeof(ScanParams) == 28);

// Colour kinds (ImageInfo::ColorKind).
inline constexpr int32_t kKindOneBit = 0;
inline constexpr int32_t kKindGrey4 = 1;      // four-bit grey
inline constexpr int32_t kKindColour4 = 2;    // four-bit colour palette
inline constexpr int32_t kKindGrey8 = 3;      // eight-bit grey
inline constexpr int32_t kKindPalette8 = 4;   // eight-bit colour palette
inline constexpr int32_t kKindColour24 = 5;
inline constexpr int32_t kKindColour16 = 6;
inline constexpr int32_t kKindColour32 = 7;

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

// The document feeder. ImgKitScanSource: the source chosen with the scanner in the device
// dialog, 0 the flatbed, 1 the feeder, 2 the feeder reading both sides of each sheet.
// A stack is scanned with the kind, resolution and area of an easy scan: the scanner reads
// one page ahead while the caller copies the page before, and one progress window stays
// up for the whole stack. ImgKitFeederNext gives the next page, or 0 at the end with
// Status 7 (the feeder is empty), 2 (stopped with "中止") or another failure; a page read
// whole before "中止" is still given. A device that cannot feed gives one page.
// ImgKitFeederCopied tells the window how many pages were copied; ImgKitFeederEnd stops
// the scanner and closes the window.
struct ImgKitFeeder;
int ImgKitScanSource();
ImgKitFeeder* ImgKitFeederStart(QWidget* window, const ScanParams* params);
ImgHandle ImgKitFeederNext(ImgKitFeeder* feeder, ScanParams* params);
void ImgKitFeederCopied(ImgKitFeeder* feeder, int pages);
// How many blank pages of the stack were left out, for the window to say.
void ImgKitFeederSkipped(ImgKitFeeder* feeder, int pages);
// Whether a page is blank: almost no ink inside a margin of `marginPx` pixels (the rule
// is in imaging/kernels/blank_page.h). 1 blank, 0 not, -1 no image.
int ImgKitBlankPage(ImgHandle image, int marginPx);
void ImgKitFeederEnd(ImgKitFeeder* feeder);

// Images.
// ImgKitImageSize makes a new image of width × height pixels, smoothly resampled (the
// source stays as it is); any colour kind; one-bit images are resampled in grey and
// thresholded back to one bit, palette images come back as grey (3) or 24-bit (5).
// Sizes of 0 or below, or beyond the layer's limit of 64 Mi pixels, give 0.
// ImgKitGetFromClipBrd takes the clipboard's image in the forms a loaded file takes
// (see ImgKitFileLoad); 0 when the clipboard holds none.
ImgHandle ImgKitCopy(ImgHandle image, const QString& caption, const QString& message);
int ImgKitImageInfo(ImgHandle image, ImageInfo* info);
ImgHandle ImgKitImageSize(ImgHandle image, const QString& caption, const QString& message,
                          int width, int height);
ImgHandle ImgKitGetFromClipBrd(QWidget* window);
void ImgKitMemFree(ImgHandle image);
// The layer keeps the pixel buffers of released images for the next image of the same
// size (a page's effects and undo reuse them), and the heap keeps what the print's
// encoding freed. A copy gives both back to the system before it scans and once its new
// page has replaced the held one: else the next scan and the print would come on top of
// a page's worth of buffers that nothing uses.
void ImgKitReleaseSpareMemory();

// Files. Paths are UTF-8 names. A save writes a temporary file in the same folder and
// renames it over the target only when complete, so a failed save leaves any earlier file
// of that name intact. BMP: 1 bit for a one-bit image, 8 bits with its palette for grey and
// palette images, 24 bits otherwise; `flags` is unused. JPEG: `quality` 1..100, 0 for the
// encoder's default 75; `mono` 1 writes a grey JPEG. Loading takes BMP or JPEG, told apart
// by content, of at most 64 Mi pixels (checked in the header before decoding); a one-bit
// image with a grey palette stays one bit (kind 0), grey palettes become 8-bit grey (3),
// everything else 24-bit (5). Any failure gives 0.
// PDF: one page of `page`'s width × height (hundredths of a centimetre; its corner is not
// used), the image filling it with its own pixels; colour kinds 3, 4 and 5 as JPEG at
// `quality` and `mono` as for a JPEG file, every other kind losslessly (one bit for a
// one-bit image). Saving only: loading stays BMP and JPEG.
int ImgKitBmpFileSave(const QString& path, ImgHandle image, const QString& caption,
                      const QString& message, int flags);
int ImgKitJpegFileSave(const QString& path, ImgHandle image, const QString& caption,
                       const QString& message, int quality, int mono);
int ImgKitPdfFileSave(const QString& path, ImgHandle image, const QString& caption,
                      const QString& message, const PrintRect* page, int quality, int mono);
ImgHandle ImgKitFileLoad(const QString& path, const QString& caption, const QString& message);

// Display: the whole image stretched to the window's client area; `mode` must be 1.
// Callable anywhere on the GUI thread; see imaging/display.h for painting and caching.
int ImgKitDisplay(QWidget* window, ImgHandle image, int mode);

// Printing. A job on a printer is handed over as it is made: the job is created when its
// first page begins, each page is on its way as it is encoded (a stack from the feeder
// has its first sheet printing while the next page is scanned), and ImgKitReleasePrinterDC
// closes it.
ImgKitDC ImgKitGetPrinterDC();           // the default printer's device context
void ImgKitReleasePrinterDC(ImgKitDC dc);
int ImgKitPrintStart(ImgKitDC dc, int flags);
int ImgKitPrint(QWidget* window, ImgKitDC dc, ImgHandle image, const PrintRect* rect, int flags);
int ImgKitPrintEnd(ImgKitDC dc);
// The same device context, for a stack from the feeder.
ImgKitDC ImgKitGetPrinterStreamDC();
// The copier's choices for a job, given before its first page. Two-sided prints are asked
// of the printer when its queue offers them; otherwise the job prints one-sided and a
// message says so, once a run for each printer. The copies come out as sets or each
// page's together, as the queue is asked. The pages go to the printer, to a PDF file of
// their own in `pdfFolder` (one page per side at its print size, written as they come,
// named in a message when the job is released), or to both. 0 when the job has begun or
// is no job, or when the PDF file could not be made (said, and the job prints nothing).
struct ImgKitJobLayout {
    int sides = 0;          // 0 one-sided, 1 two-sided bound on the long edge, 2 on the short one
    bool collate = true;    // with copies: as sets (1,2,3,1,2,3), else 1,1,2,2,3,3
    bool toPrinter = true;
    bool toPdf = false;
    QString pdfFolder;      // empty: the current folder
};
int ImgKitPrintLayout(ImgKitDC dc, const ImgKitJobLayout* layout);

// Transforms. All work on a new buffer and put it in place of the old one only when done;
// a refused or failed operation leaves the image unchanged and returns 0. What each takes
// (colour kinds): negative, mirror and mosaic every kind, one-bit included; emboss only
// 8-bit grey (3), it is meant for reduced-colour copies; blur and outline only 24-bit (5)
// and 32-bit (7) colour, they are meant for high-quality colour copies. Palette images
// keep their palette under the negative (the palette is negated); under mosaic, emboss
// and resize they come back as 8-bit grey or 24-bit colour.
// ImgKitRotation: code 4 is the left-right mirror into a new handle; other codes give 0.
// ImgKitMosaic: cells of `cell` × `cell` pixels (1 or more) take their mean per channel.
// ImgKitFilter: kind 0 blurs ([1 2 1] binomial 3 × 3), kind 3 extracts outlines (dark on
// white, 8-neighbour Laplacian); other kinds give 0. ImgKitEmboss: 128 + p(x+1, y+1) −
// p(x−1, y−1). The kernels and their edge rules are described in imaging/kernels/kernels.h.
int ImgKitColorReverse(ImgHandle image, const QString& caption, const QString& message);
// Half a turn (180°) in place, every colour kind: the back of a sheet turned over its
// short edge.
int ImgKitTurnHalf(ImgHandle image);
ImgHandle ImgKitRotation(ImgHandle image, const QString& caption, const QString& message, int code);
int ImgKitMosaic(ImgHandle image, const QString& caption, const QString& message, int cell);
int ImgKitEmboss(ImgHandle image, const QString& caption, const QString& message);
int ImgKitFilter(ImgHandle image, const QString& caption, const QString& message, int kind);

// Owns one image handle and releases it when it goes, on every way out of a step (an
// error shown to the user included). Moves, never copies.
class ScopedImage {
public:
    ScopedImage() = default;
    explicit ScopedImage(ImgHandle handle) : handle_(handle) {}
    ~ScopedImage() { ImgKitMemFree(handle_); }
    ScopedImage(ScopedImage&& other) noexcept : handle_(other.release()) {}
    // The handle held before is released after the new one is taken.
    ScopedImage& operator=(ScopedImage&& other) noexcept
    {
        ImgKitMemFree(std::exchange(handle_, other.release()));
        return *this;
    }
    ScopedImage(const ScopedImage&) = delete;
    ScopedImage& operator=(const ScopedImage&) = delete;

    ImgHandle get() const { return handle_; }
    // Gives the handle up to the caller, who releases it.
    ImgHandle release() { return std::exchange(handle_, 0); }
    explicit operator bool() const { return handle_ != 0; }

private:
    ImgHandle handle_ = 0;
};
