// The size of a print: the rectangle in hundredths of a centimetre and, for a free zoom
// that does not keep the aspect ratio, the pixel size the image is reshaped to first.
#pragma once

#include "imaging/imgkit.h"
#include "logic/copy_state.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace copy {

struct PrintInputs {
    int32_t printWidth = 0;        // PrintWidth, PrintHeight of the copy state
    int32_t printHeight = 0;
    float readWidthInch = 0;
    float readHeightInch = 0;
    int32_t zoomMode = app::kZoomSameSize;
    double zoomVPct = 100;
    double zoomHPct = 100;
    bool zoomAspectFixed = false;
    bool marginAware = true;
    bool centimetresOn = false;    // the centimetre box shown and ticked
    bool percentTicked = true;     // the percent box ticked
    QString verticalCm;            // the free print size edits
    QString horizontalCm;
};

// The rectangle before any reshaping. A standard sheet printed at 100 % without the
// printer margin gets back the centimetre the print size took off. Raises ConvertError
// for a centimetre text that is no number or a size too large for an integer.
PrintRect BasePrintRect(const PrintInputs& in);

// Whether the image is reshaped before printing: the free zoom without a fixed ratio.
bool NeedsReshape(const PrintInputs& in);

struct Reshape {
    int width;
    int height;
};
// The new pixel size of an image of width × height and, for the free zoom in percent,
// the rectangle it is then printed into (the centimetre free size keeps `rect`).
Reshape ReshapeFor(const PrintInputs& in, int width, int height, PrintRect& rect);

}  // namespace copy
