// BMP and JPEG files of the imaging layer, and the forms images take when they come in.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace imaging {

// The form every image from outside (file, clipboard) takes: a one-bit image with a grey
// palette stays one bit (kind 0); grey palettes and grey formats become Grayscale8
// (kind 3); everything else becomes RGB888 (kind 5), alpha dropped.
QImage Normalized(QImage image);

// Writes `image` as an uncompressed BMP: 1 bit for one-bit images, 8 bits with the
// palette for palette and grey images, 24 bits for everything else. The file replaces the old one only
// when complete (platform::AtomicFile, which also replaces a link of that name rather
// than following it).
bool SaveBmp(const QString& path, const QImage& image);

// Writes `image` as a baseline JPEG at `quality` (1..100; 0 or less means 75). With
// `grey` (or for a one-bit or grey image) a one-channel JPEG is written. Replaced as SaveBmp
// replaces its file.
bool SaveJpeg(const QString& path, const QImage& image, int quality, bool grey);

// Writes `image` as a one-page PDF whose page is pageCm (width × height in centimetres),
// the image filling the page with its pixels as they are. With `jpeg`, as JPEG at
// `quality` (1..100; 0 or less means 75), one channel for a grey image or with `grey`;
// without it losslessly (Flate), one bit for a one-bit image. Same temporary file and
// rename as SaveBmp.
bool SavePdf(const QString& path, const QImage& image, QSizeF pageCm, bool jpeg, int quality, bool grey);

// Decodes BMP or JPEG bytes, told apart by their content. The header's size is checked
// against the layer's limit before anything is decoded; a BMP whose pixel data is cut
// short and a JPEG without its end marker are refused. Null on any failure.
QImage DecodeImage(const QByteArray& bytes);

// Reads and decodes a regular file (a pipe or a device is not opened); null on any failure.
QImage LoadImageFile(const QString& path);

// Grey levels of a 24-bit or 32-bit image, Y = (77 R + 150 G + 29 B + 128) / 256.
QImage GreyOf(const QImage& image);

}  // namespace imaging
