// The blank-page rule of a stack: a page is blank when almost none of it is ink. The
// outer few millimetres are left out (the shadow of a sheet's edge, punched holes, the
// feeder's rollers), and ink is anything darker than half grey after the density step,
// so that show-through from the other side and a paper's tint count as paper.
#pragma once

#include <QImage>

namespace imaging {

// Fewer than this share of the pixels inside the margin dark: the page is blank. A line
// of text or a page number is several times more; a few specks of dust are less.
inline constexpr double kBlankInkShare = 0.0005;

struct InkCount {
    qint64 dark = 0;
    qint64 total = 0;  // the pixels inside the margin
};

// The dark pixels of the page, `marginPx` pixels left out on every edge; rows counted in
// parallel.
InkCount CountInk(const QImage& image, int marginPx);
bool IsBlank(const InkCount& ink);

}  // namespace imaging
