// The page the benches on the copy and print paths use: what a copier is given, a
// heading, paragraphs of Japanese and Latin text, and a photograph with a caption, on
// paper that is not quite white, with a scanner's grain. Its JPEG weighs like a scanned
// page's, and made two-level it weighs like a text page.
#pragma once

#include <QImage>

namespace bench {

// An A4 page at `dpi`, 24-bit colour.
QImage TextAndPhotoPage(int dpi);

}  // namespace bench
