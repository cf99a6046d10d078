#include "imaging/scan/shared_page.h"

#include "imaging/images/image_buffers.h"
#include "imaging/images/memory_limit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace imaging::sane {

namespace {

// The memfds of the scanner process, mapped for its whole life.
struct Buffer {
    int32_t id = 0;
    int fd = -1;
    uchar* at = nullptr;
    size_t bytes = 0;
    bool inImage = false;  // an image of this process is on it
    bool lent = false;     // handed to the program, not yet released
};

// Free memory kept for the next pages: the page being copied and the one being read.
constexpr size_t kFreeKept = 2;

std::mutex poolLock;
std::vector<Buffer>& pool()
{
    static std::vector<Buffer> p;
    return p;
}
int32_t nextBuffer = 1;

// With poolLock held: at most `keep` free buffers stay, the oldest go first.
void trimFree(size_t keep)
{
    auto& p = pool();
    size_t free = 0;
    for (auto it = p.rbegin(); it != p.rend(); ++it) free += !it->inImage && !it->lent;
    for (auto it = p.begin(); it != p.end() && free > keep;) {
        if (!it->inImage && !it->lent) {
            munmap(it->at, it->bytes);
            ::close(it->fd);
            it = p.erase(it);
            --free;
        } else {
            ++it;
        }
    }
}

void leaveImage(void* id)
{
    std::lock_guard g(poolLock);
    for (Buffer& b : pool())
        if (b.id == int32_t(reinterpret_cast<intptr_t>(id))) b.inImage = false;
    trimFree(kFreeKept);
}

// A page mapped in the program.
struct PrivateMapping {
    void* at = nullptr;
    size_t bytes = 0;
    std::function<void()> released;
};

void unmapPrivate(void* info)
{
    auto* m = static_cast<PrivateMapping*>(info);
    munmap(m->at, m->bytes);
    if (m->released) m->released();
    delete m;
}

bool pageFormat(int32_t format)
{
    return format == QImage::Format_Mono || format == QImage::Format_Grayscale8 || format == QImage::Format_RGB888;
}

}  // namespace

QImage NewSharedImage(int width, int height, QImage::Format format)
{
    if (!SizeAllowed(width, height)) return {};
    const qsizetype bpl = RowBytes(width, format);
    const size_t bytes = size_t(bpl) * size_t(height);
    std::lock_guard g(poolLock);
    Buffer* use = nullptr;
    for (Buffer& b : pool())
        if (!b.inImage && !b.lent && b.bytes == bytes) use = &b;
    if (!use) {
        trimFree(kFreeKept - 1);  // room for this one among those kept
        Buffer b;
        b.fd = memfd_create("mirabo-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (b.fd < 0) return {};
        if (ftruncate(b.fd, off_t(bytes)) != 0) {
            ::close(b.fd);
            return {};
        }
        // The program maps it in turn and must never see it shrink under a page.
        fcntl(b.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
        // Taken at once, in one go: a page is written whole anyway.
        void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, b.fd, 0);
        if (at == MAP_FAILED) {
            ::close(b.fd);
            return {};
        }
        b.at = static_cast<uchar*>(at);
        b.bytes = bytes;
        b.id = nextBuffer++;
        pool().push_back(b);
        use = &pool().back();
    }
    use->inImage = true;
    QImage image(use->at, width, height, bpl, format, leaveImage, reinterpret_cast<void*>(intptr_t(use->id)));
    if (format == QImage::Format_Mono) image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return image;
}

int HandOverPage(const QImage& image, wire::PageForm* form)
{
    if (image.isNull() || !pageFormat(image.format())) return -1;
    int fd = -1;
    {
        std::lock_guard g(poolLock);
        for (Buffer& b : pool())
            if (b.inImage && b.at == image.constBits() &&
                size_t(image.bytesPerLine()) * size_t(image.height()) <= b.bytes) {
                fd = fcntl(b.fd, F_DUPFD_CLOEXEC, 0);
                if (fd >= 0) {
                    b.lent = true;
                    form->buffer = b.id;
                }
                break;
            }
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
    form->width = image.width();
    form->height = image.height();
    form->format = int32_t(image.format());
    form->bytesPerLine = int32_t(image.bytesPerLine());
    return fd;
}

void ReleasePage(int32_t buffer)
{
    std::lock_guard g(poolLock);
    for (Buffer& b : pool())
        if (b.id == buffer) b.lent = false;
    trimFree(kFreeKept);
}

QImage MapPage(const wire::Fd& fd, const wire::PageForm& form, bool* malformed, std::function<void()> released)
{
    *malformed = true;
    if (fd.get() < 0 || !pageFormat(form.format) || !SizeAllowed(form.width, form.height)) return {};
    const auto format = QImage::Format(form.format);
    if (form.bytesPerLine != RowBytes(form.width, format)) return {};
    const qint64 bytes = qint64(form.bytesPerLine) * form.height;
    if (bytes > MaxImageBytes()) return {};
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || st.st_size < bytes) return {};
    // A page whose memory could still shrink under the program is refused: a read past
    // its end would be a crash.
    const int seals = fcntl(fd.get(), F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK)) return {};
    *malformed = false;
    void* at = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd.get(), 0);
    if (at == MAP_FAILED) return {};
    auto* info = new PrivateMapping{at, size_t(bytes), std::move(released)};
    QImage image(static_cast<uchar*>(at), form.width, form.height, form.bytesPerLine, format, unmapPrivate, info);
    if (format == QImage::Format_Mono) image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return image;
}

}  // namespace imaging::sane
