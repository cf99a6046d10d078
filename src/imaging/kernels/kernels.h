// Pixel kernels behind the ImgKit transforms. They work on the bytes of an image: one
// byte a pixel (Grayscale8, and Indexed8 whose bytes are taken as they are), three (RGB888, each channel on its own) or four (the 32-bit formats, all
// four bytes processed alike). Every kernel splits the rows over the persistent thread
// pool and writes a new image (a reused buffer when one of the same size is free), so a
// handle shared by a copy is never changed behind its back. The filler bytes at the end
// of each row are carried over from the source. Edge pixels replicate the border.
//
// The kernels return a null image for a format they do not handle; the ImgKit layer
// converts such images first (see imgkit.h for what each operation accepts).
#pragma once

#include <QImage>
#include <cstdint>

namespace imaging {

// The bytes of one pixel the kernels work with: 1, 3 or 4, or 0 for any other format.
int KernelBytesPerPixel(QImage::Format format);

// Negative: every channel byte becomes 255 − byte. One-bit images have their bits
// inverted (the palette stays). The alpha byte of 32-bit images is kept.
QImage Inverted(const QImage& src);

// The negative in place, for an image that no copy shares (Indexed8 and premultiplied
// formats excepted: false, unchanged).
bool InvertInPlace(QImage& image);

// Left-right mirror of byte and one-bit images; `upsideDown` also reverses the rows, which
// makes it half a turn (a back read upside down).
QImage MirroredLeftRight(const QImage& src, bool upsideDown = false);

// Mosaic: the image is cut into cells of `cell` × `cell` pixels from the top-left corner
// (the cells of the right and bottom edges may be smaller) and every pixel of a cell
// takes the cell's mean, per channel, rounded to nearest. One-bit images: every pixel of
// a cell takes the majority value, a tie giving bit 1. `cell` below 1 gives a null image.
QImage Mosaic(const QImage& src, int cell);

// The same mosaic in place, for byte images (false, unchanged, for any other format).
bool MosaicInPlace(QImage& image, int cell);

// Directional emboss, lit from the top left: out = 128 + p(x+1, y+1) − p(x−1, y−1),
// clamped to 0..255, per channel. A flat image becomes flat 128.
QImage Emboss(const QImage& src);

// 3×3 blur with the binomial kernel [1 2 1] ⊗ [1 2 1] / 16, rounded to nearest.
QImage Blur(const QImage& src);

// Outline extraction by the 8-neighbour Laplacian, drawn dark on white as a copy of a
// page should be: out = 255 − min(255, |8·p − Σ of the 8 neighbours|). A flat area becomes
// white, an edge dark.
QImage Outline(const QImage& src);

// Smooth resize to width × height with a separable triangle filter whose support widens
// with the reduction (so a reduction averages every source pixel, an enlargement
// interpolates linearly). The same size gives an exact copy.
QImage Resized(const QImage& src, int width, int height);

// A one-bit image (Mono or MonoLSB) resized as Resized does its conversion to Grayscale8,
// pixel for pixel, without making that grey page: each source row is unpacked through a
// table of eight pixels a byte as the resize reads it. Null for any other format.
QImage ResizedGrey(const QImage& src, int width, int height);

}  // namespace imaging
