// A page's image in memory shared by the scanner process and the program: the scanner
// process makes the image in a memfd and writes the device's rows straight into it; the
// program maps the same memory as its own page image, so no page is copied whole. The
// scanner process keeps its memfds mapped and, once the program says that it is done
// with one (Release), writes the next page of that size into it: a page then costs no
// fresh memory, as the program's own result buffers do.
#pragma once

#include "imaging/scan/scanner_wire.h"

#include <QImage>
#include <functional>

namespace imaging::sane {

// In the scanner process: an image of that size in shared memory (null when the memory
// is not there). The page assembler makes its images with it.
QImage NewSharedImage(int width, int height, QImage::Format format);

// In the scanner process: the memory of a page to hand over (sealed against shrinking),
// and its form. The image's own memory when NewSharedImage made it, else a shared copy.
// -1 when the memory is not there. The memory is the program's until ReleasePage.
int HandOverPage(const QImage& image, wire::PageForm* form);
// In the scanner process: the program is done with that memory.
void ReleasePage(int32_t buffer);

// In the program: the page of a descriptor and form that the scanner process sent, mapped
// as the program's own (its writes stay its own); `released` is called once the image and
// every copy of it are gone. Null when the form is not one a page has (format, sides, row
// length, beyond MaxImageBytes()), when the memory is shorter than the page or not sealed
// against shrinking, or when it cannot be mapped; `malformed` then says whether the
// message was at fault rather than this machine's memory.
QImage MapPage(const wire::Fd& fd, const wire::PageForm& form, bool* malformed, std::function<void()> released = {});

}  // namespace imaging::sane
