// Copy, image information and release: the handle-table operations.
#include "imaging/imgkit.h"

#include "imaging/images/image_buffers.h"
#include "imaging/images/image_store.h"

#include <malloc.h>

// Both handles share one pixel buffer until either image is written to. A handle without an image
// gives 0.
ImgHandle ImgKitCopy(ImgHandle image, const QString&, const QString&)
{
    const auto img = imaging::Get(image);
    return img ? imaging::Store(*img) : 0;
}

int ImgKitImageInfo(ImgHandle image, ImageInfo* info)
{
    const auto img = imaging::Get(image);
    // On failure `info` is left as it was.
    if (!img || !info) return 0;
    *info = ImageInfo{};
    info->Width = img->width();
    info->Height = img->height();
    info->ColorKind = imaging::ColorKindOf(*img);
    return 1;
}

void ImgKitMemFree(ImgHandle image) { imaging::Release(image); }

void ImgKitReleaseSpareMemory()
{
    imaging::DropKeptBuffers();
    // Comes after the drop, so that heap memory freed by it can go back to the system as well.
    malloc_trim(0);
}
