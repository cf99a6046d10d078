// The JPEG reader on any bytes: nothing may crash, and an accepted image has a size the
// imaging layer allows and one of the layer's three forms.
#include "imaging/files/image_files.h"
#include "imaging/images/image_buffers.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.startsWith("\xFF\xD8")) return 0;
    const QImage image = imaging::DecodeImage(bytes);
    if (image.isNull()) return 0;
    const auto f = image.format();
    if (!imaging::SizeAllowed(image.width(), image.height()) ||
        (f != QImage::Format_RGB888 && f != QImage::Format_Grayscale8))
        std::abort();
    return 0;
}
