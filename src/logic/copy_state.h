// The copy state: the settings of the next copy, the images of the current copy and
// the flags of running work. The main window carries it as its fields, and every window
// reads and writes them through that one instance.
#pragma once

#include "imaging/imgkit.h"

#include <QString>
#include <array>
#include <cstdint>

namespace app {

// Read-size modes (ReadSizeMode): the three standard sheets and the free size. The
// settings and info files keep the numbers.
inline constexpr int32_t kReadPostcard = 1;
inline constexpr int32_t kReadB5 = 2;
inline constexpr int32_t kReadA4 = 3;
inline constexpr int32_t kReadFree = 4;

// Zoom modes (ZoomMode): seven fixed zooms, the same size among them, and the free zoom
// composed in the size and zoom dialog. The settings file keeps the numbers.
inline constexpr int32_t kZoomPostcardToA4 = 1;  // 210 %
inline constexpr int32_t kZoomPostcardToB5 = 2;  // 180 %
inline constexpr int32_t kZoomB5ToA4 = 3;        // 115 %
inline constexpr int32_t kZoomSameSize = 4;      // 100 %
inline constexpr int32_t kZoomA4ToB5 = 5;        // 87 %
inline constexpr int32_t kZoomA4ToPostcard = 6;  // 48 %
inline constexpr int32_t kZoomB5ToPostcard = 7;  // 55 %
inline constexpr int32_t kZoomFree = 8;

// The window in use (ShortMode): the main window, or the compact window while the main
// window is hidden. The settings file keeps the number; a start with any value but the
// standard one opens the compact window.
inline constexpr int32_t kShortModeStandard = 0;
inline constexpr int32_t kShortModeCompact = 1;

struct CopyState {
    bool CheckGuard = false;
    int32_t ShortMode = kShortModeStandard;
    int32_t BW_Dpi = 300;
    int32_t Color_Dpi = 72;
    int32_t Harf_Dpi = 144;
    float ReadWidthInch = 8.27f;
    float ReadHeightInch = 11.69f;
    int32_t PrintWidth = 2100;
    int32_t PrintHeight = 2870;
    int32_t ZoomMode = kZoomSameSize;
    int32_t ReadSizeMode = kReadA4;
    int32_t JpegQuality = 0;
    int32_t SaveMono = 0;
    ImgHandle WorkImage = 0;
    ImgHandle ScanImage = 0;
    ::ScanParams ScanParams{};
    ::ImageInfo ImageInfo{};
    QString StartDir;
    bool NoLogo = true;
    bool ShowOnScan = false;
    bool FreeAspectView = false;
    double ZoomVPct = 100;
    double ZoomHPct = 100;
    double FreeHeightCm = 28.7;
    double FreeWidthCm = 21.0;
    bool ZoomAspectFixed = false;
    bool SpareFlag = true;
    bool ColorQualityHigh = true;
    bool CancelRequested = false;
    bool MonoImage = false;
    bool MarginAware = true;
};

// 1/2.54, as the free read size turns centimetres into inches.
inline constexpr double kInchPerCm = 0.3937007874015748;

struct ReadSize {
    int32_t mode;
    float widthInch;
    float heightInch;
    const char* label;  // UTF-8
};
// Postcard, B5 and A4; the free size is computed.
extern const std::array<ReadSize, 3> ReadSizeTable;

struct ZoomChoice {
    int32_t mode;
    double percent;
    const char* label;  // UTF-8
};
// The seven fixed zooms; the free zoom is composed from the size and zoom dialog.
extern const std::array<ZoomChoice, 7> ZoomModeTable;

const ReadSize* FindReadSize(int32_t mode);
const ZoomChoice* FindZoom(int32_t mode);

// The free read size label: height first, then width ("28.7cm X 21cm").
QString FreeReadSizeLabel(double heightCm, double widthCm);

struct PrintSize {
    int32_t width;
    int32_t height;
};
// Printed size in hundredths of a centimetre. The factor 2.53 prints a little smaller
// than the scanned area, and a standard sheet loses one centimetre of height for the
// printer margin (a free read size does not). Computed in extended precision, products
// from left to right; raises ConvertError when the result does not fit an integer.
PrintSize DerivePrintSize(float readWidthInch, float readHeightInch, double zoomVPct,
                          int32_t readSizeMode);
// The compact window's own derivation: the same products, with the printer margin taken
// off every read size, the free one included.
PrintSize CompactPrintSize(float readWidthInch, float readHeightInch, double zoomVPct);

// A length in inches as centimetres cut to whole hundredths (not rounded), as the free
// read size keeps a scanned or loaded area.
double CmCutToHundredths(long double inches);

// The proportional centimetre size: the size that follows the leading one, so that the
// print keeps the read area's proportions. Returns the dependent size in cm.
long double ProportionalCm(double leadingCm, float leadingInch, float otherInch);

// The same as the size and zoom dialog's edits hold it ("%.2f"). The proportion divides by
// the leading length: when that is not above zero the read area has no proportions, and
// when it is so small that the result is not finite it has none either; both raise a
// ConvertError, which stops the handler like a failed conversion.
QString FollowingCm(double leadingCm, float leadingInch, float otherInch);

}  // namespace app
