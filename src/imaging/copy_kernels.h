// The pixel work of the copier's own functions, for the copy path above this layer: a grey
// page made two-level as text, as tones (error diffusion) or as both chosen block by block,
// and the paper's tint taken out of a grey or colour page.
#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>
#include <vector>

namespace imaging {

// How a grey original is made black and white.
enum class ToneMode {
    Text,   // every byte after the levels: 128 or less black, more white
    Photo,  // error diffusion, so that tones print as dot densities
    Mixed,  // text and line art as Text, areas of tone as Photo, chosen per block
};

// A Grayscale8 page (an Indexed8 grey page is read by its bytes) passed through `levels`
// (the density table) and made two-level as `mode` says: Format_Mono, index 0 black,
// 1 white, with the resolution of `grey`. Null for another format or an empty image.
QImage Halftone(const QImage& grey, const std::array<uint8_t, 256>& levels, ToneMode mode);

// The side of the square blocks Mixed chooses by.
inline constexpr int kToneBlock = 16;

// Whether a block of the levelled grey page is printed as tone in Mixed, from its darkest
// and lightest pixel and its mean.
bool IsToneBlock(int darkest, int lightest, int mean);

// The strengths of background removal: なし, 弱, 標準, 強.
inline constexpr int kBackgroundLevels = 4;

// The paper of one channel, from its histogram (256 counts): its level, the brightest large
// peak (a local maximum of the smoothed counts at least a quarter of the highest), and its
// spread, how far below the peak the counts fall to half of it (at least 1). An empty
// histogram gives 255 and 1.
struct Paper {
    int level = 255;
    int spread = 1;
};
Paper PaperOf(const std::array<uint64_t, 256>& histogram);

// The table that lifts one channel's paper to white at `strength` (1 弱 … 3 強): every level
// from a little below the paper's up becomes 255 (the stronger, the further below), the dark
// half of the range is kept as it is so that text keeps its darkness, and a straight ramp
// joins the two. Strength 0, or a paper too dark to be paper, gives the identity.
std::array<uint8_t, 256> BackgroundTable(Paper paper, int strength);

// The page with its paper made white: Grayscale8 per its one channel, RGB888 per channel.
// Strength 0 or another format gives the page itself (a shallow copy).
QImage RemoveBackground(const QImage& page, int strength);

// One original on a composed sheet: the image, the pixels of the sheet it fills, and
// whether it is turned a quarter turn clockwise first.
struct SheetPiece {
    QImage image;
    QRect target;
    bool turned = false;
};

// A white sheet of `size` pixels with each piece turned, resized smoothly to its target and
// put there (what lies off the sheet is cut), and with `border` a dark line of `borderPx`
// round each. The sheet is RGB888 when a piece is in colour, else Grayscale8 (one-bit pieces
// become grey as they are reduced); its resolution is `dotsPerMeter`. Null when a piece's
// format cannot be read or the sheet is too large.
QImage ComposeSheet(QSize size, int dotsPerMeter, const std::vector<SheetPiece>& pieces, bool border, int borderPx);

}  // namespace imaging
