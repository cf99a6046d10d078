// The BMP reader on any bytes: nothing may crash, and every image it accepts must come
// back the same (format, size, palette and every pixel) when saved and loaded again.
#include "imaging/files/image_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Rows compared up to the image's width: the bits past it in a one-bit row are filler.
bool SamePixels(const QImage& a, const QImage& b)
{
    if (a.format() != b.format() || a.size() != b.size() || a.colorTable() != b.colorTable()) return false;
    const qsizetype bits = qsizetype(a.width()) * a.depth();
    const qsizetype whole = bits / 8;
    const int rest = int(bits % 8);
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        if (std::memcmp(p, q, size_t(whole)) != 0) return false;
        const uchar mask = uchar(0xFF << (8 - rest));
        if (rest && (p[whole] & mask) != (q[whole] & mask)) return false;
    }
    return true;
}

QString Scratch()
{
    // Saves go to memory where the system has it: a save syncs its file to disk.
    static QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/mirabo-fuzz-XXXXXX")
                                                      : QDir::tempPath() + QStringLiteral("/mirabo-fuzz-XXXXXX"));
    return dir.filePath(QStringLiteral("again.bmp"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.startsWith("BM")) return 0;
    const QImage image = imaging::DecodeImage(bytes);
    if (image.isNull()) return 0;
    const QString path = Scratch();
    if (!imaging::SaveBmp(path, image)) std::abort();
    if (!SamePixels(imaging::LoadImageFile(path), image)) std::abort();
    return 0;
}
