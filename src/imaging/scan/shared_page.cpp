#include "imaging/scan/shared_page.h"

#include "imaging/images/image_buffers.h"
#include "imaging/images/memory_limit.h"

#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging::sane {

namespace {

// The shared images alive in the scanner process, by their first byte.
struct Mapping {
    int fd = -1;
    size_t bytes = 0;
};
std::mutex mappingsLock;
std::map<const uchar*, Mapping>& mappings()
{
    static std::map<const uchar*, Mapping> m;
    return m;
}

void unmapShared(void* at)
{
    Mapping m;
    {
        std::lock_guard g(mappingsLock);
        auto it = mappings().find(static_cast<const uchar*>(at));
        if (it == mappings().end()) return;
        m = it->second;
        mappings().erase(it);
    }
    munmap(at, m.bytes);
    ::close(m.fd);
}

// A page mapped in the program.
struct PrivateMapping {
    void* at = nullptr;
    size_t bytes = 0;
};

void unmapPrivate(void* info)
{
    auto* m = static_cast<PrivateMapping*>(info);
    munmap(m->at, m->bytes);
    delete m;
}

bool pageFormat(int32_t format)
{
    return format == QImage::Format_Mono || format == QImage::Format_Grayscale8 ||
           format == QImage::Format_RGB888;
}

}  // namespace

QImage NewSharedImage(int width, int height, QImage::Format format)
{
    if (!SizeAllowed(width, height)) return {};
    const qsizetype bpl = RowBytes(width, format);
    const size_t bytes = size_t(bpl) * size_t(height);
    const int fd = memfd_create("mirabo-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return {};
    if (ftruncate(fd, off_t(bytes)) != 0) {
        ::close(fd);
        return {};
    }
    void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) {
        ::close(fd);
        return {};
    }
    {
        std::lock_guard g(mappingsLock);
        mappings()[static_cast<const uchar*>(at)] = {fd, bytes};
    }
    QImage image(static_cast<uchar*>(at), width, height, bpl, format, unmapShared, at);
    if (format == QImage::Format_Mono) image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return image;
}

int HandOverPage(const QImage& image, wire::PageForm* form)
{
    if (image.isNull() || !pageFormat(image.format())) return -1;
    int fd = -1;
    {
        std::lock_guard g(mappingsLock);
        auto it = mappings().find(image.constBits());
        if (it != mappings().end() && image.bytesPerLine() * qsizetype(image.height()) <= qsizetype(it->second.bytes))
            fd = fcntl(it->second.fd, F_DUPFD_CLOEXEC, 0);
    }
    if (fd < 0) {
        // Made elsewhere (a device that did not say its height, a page cut short): copied
        // once into shared memory.
        QImage shared = NewSharedImage(image.width(), image.height(), image.format());
        if (shared.isNull()) return -1;
        const size_t row = size_t(std::min(shared.bytesPerLine(), image.bytesPerLine()));
        for (int y = 0; y < image.height(); ++y) std::memcpy(shared.scanLine(y), image.constScanLine(y), row);
        return HandOverPage(shared, form);
    }
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    form->width = image.width();
    form->height = image.height();
    form->format = int32_t(image.format());
    form->bytesPerLine = int32_t(image.bytesPerLine());
    return fd;
}

QImage MapPage(const wire::Fd& fd, const wire::PageForm& form, bool* malformed)
{
    *malformed = true;
    if (fd.get() < 0 || !pageFormat(form.format) || !SizeAllowed(form.width, form.height)) return {};
    const auto format = QImage::Format(form.format);
    if (form.bytesPerLine != RowBytes(form.width, format)) return {};
    const qint64 bytes = qint64(form.bytesPerLine) * form.height;
    if (bytes > MaxImageBytes()) return {};
    struct stat st{};
    if (fstat(fd.get(), &st) != 0 || st.st_size < bytes) return {};
    // A page whose memory could still shrink under the program is refused: a read past
    // its end would be a crash.
    const int seals = fcntl(fd.get(), F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK)) return {};
    *malformed = false;
    void* at = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd.get(), 0);
    if (at == MAP_FAILED) return {};
    auto* info = new PrivateMapping{at, size_t(bytes)};
    QImage image(static_cast<uchar*>(at), form.width, form.height, form.bytesPerLine, format, unmapPrivate, info);
    if (format == QImage::Format_Mono) image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return image;
}

}  // namespace imaging::sane
