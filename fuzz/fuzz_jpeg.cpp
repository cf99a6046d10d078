// The JPEG reader on any bytes: nothing may crash, and an accepted image is what the
// file's frame header claims: its width and height, grey for a one-component frame and
// 24-bit colour otherwise, within the sizes the imaging layer allows; and a second
// decoding of the same bytes gives the same pixels (no byte left unwritten).
#include "imaging/files/image_files.h"
#include "imaging/images/image_buffers.h"

#include <cstdint>
#include <cstdlib>
#include <turbojpeg.h>

namespace {

struct Header {
    int width = 0;
    int height = 0;
    bool grey = false;
};

// The frame header as the library reads it, apart from the program's decoder.
bool ReadHeader(const QByteArray& bytes, Header& out)
{
    tjhandle tj = tjInitDecompress();
    if (!tj) return false;
    int subsamp = 0, colourspace = 0;
    const bool ok = tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                        static_cast<unsigned long>(bytes.size()), &out.width, &out.height, &subsamp,
                                        &colourspace) == 0 ||
                    tjGetErrorCode(tj) == TJERR_WARNING;
    out.grey = colourspace == TJCS_GRAY;
    tjDestroy(tj);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.startsWith("\xFF\xD8")) return 0;
    const QImage image = imaging::DecodeImage(bytes);
    if (image.isNull()) return 0;
    Header header;
    if (!ReadHeader(bytes, header)) std::abort();  // accepted without a readable frame header
    if (image.width() != header.width || image.height() != header.height) std::abort();
    const auto f = image.format();
    if (f != (header.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888)) std::abort();
    if (!imaging::SizeAllowed(image.width(), image.height())) std::abort();
    if (imaging::DecodeImage(bytes) != image) std::abort();
    return 0;
}
