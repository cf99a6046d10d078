// The image info file: a one-line CP932 text beside each saved image that keeps the
// read-size mode and the read area in inches, so that a loaded image prints again at
// the size of the copy it came from.
#pragma once

#include "logic/copy_state.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace image_info {

// The info file of an image: the name with its last three characters replaced by "cpi"
// (copy1.JPG → copy1.cpi). Only the name part is cut, so the file stays in the image's
// folder even for a name of fewer than three characters.
QString InfoFileName(const QString& imageName);

// A single-precision size in its shortest decimal form, cut (not rounded) two characters
// after the point: 11.69 is held as 11.6899995803833 and written 11.68; 10 stays 10.
QString CutTwoDecimals(float value);

// The file's bytes: mode, width and height, each ended by "/", and the trailer.
QByteArray InfoFileBytes(int32_t readSizeMode, float readWidthInch, float readHeightInch);

// The first bytes of a file that a reader looks at, and the longest field it takes.
inline constexpr int kReadLimit = 255;
inline constexpr int kMaxFieldLength = 31;
// No page the program reads or prints comes near this many inches on a side.
inline constexpr double kMaxPageInch = 100;
// No scan the program makes is finer than this: a read area that would give the image's
// pixels a finer resolution is too small to hold them (a damaged file, whose print would
// shrink the image to nothing).
inline constexpr double kFinestDpi = 4800;

struct ReadArea {
    int32_t mode;
    float widthInch;
    float heightInch;
};

// Walks the bytes (at most the first 255): each "/" ends a field, and the mode, the width
// and the height are stored into `area` as soon as their "/" is met; after the third the
// walk stops and the rest (the trailer) is ignored. Fields whose "/" never comes keep
// their values. False when a field is no number, is empty (a leading "/" or two in a
// row) or is longer than 31 characters, and when a size is not finite, not positive or
// beyond kMaxPageInch; `area` may then hold some fields already.
bool ParseInfoBytes(const QByteArray& bytes, ReadArea& area);

// Writes the info file of the image saved under `imageName` from the copy state, through
// a temporary file renamed over the old one. False when it could not be written: an
// earlier info file of that name (another image's) is then removed; the image file stays
// saved all the same.
[[nodiscard]] bool WriteInfoFile(const QString& imageName, const app::CopyState& state);

// Reads the info file of the image opened as `imageName` into the state's read-size mode
// and inches. False when the file is missing, unreadable or holds a bad field, or when its
// area is too small to hold state.ScanImage's pixels at kFinestDpi; the caller then tells
// the user and takes the read area from the image (AreaFromImage).
[[nodiscard]] bool ReadInfoFile(const QString& imageName, app::CopyState& state);

// The read area decided from the image itself (state.ScanImage, whose information is
// read into state.ImageInfo): mode 4, ten inches high, as wide as the image's proportions
// make it.
void AreaFromImage(app::CopyState& state);

}  // namespace image_info
