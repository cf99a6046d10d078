/*
 * Maps handles to QImages in one process-wide table, with a mutex around every access to the map.
 * Store adds an entry, Get hands out a copy sharing its pixels, Replace and Modify change the
 * entry under the same handle, and Release removes it before telling the listener. Replaced and
 * released images are moved out first, so that their buffers are freed without the table's lock
 * held.
 */
#include "imaging/images/image_store.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace imaging {

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<ImgHandle, QImage> images;
    ImgHandle next = 1;  // handles are never reused, so a stale one stays invalid
    std::atomic<ReleaseListener> listener{nullptr};
};

Table& table()
{
    static Table t;
    return t;
}

}  // namespace

int ColorKindOf(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return kKindOneBit;
    case QImage::Format_Grayscale8:
        return kKindGrey8;
    case QImage::Format_Indexed8:
        // isGrayscale() is true only when entry i is the grey (i, i, i). A palette of greys in
        // another order therefore counts as a palette image here, though PaletteIsGrey accepts it.
        return image.isGrayscale() ? kKindGrey8 : kKindPalette8;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return kKindColour24;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
        return kKindColour16;
    default:
        return kKindColour32;
    }
}

bool PaletteIsGrey(const QImage& image)
{
    // all_of is true for an empty range, so without this an image with no palette would pass as
    // grey.
    if (image.colorCount() == 0) return false;
    const auto colours = image.colorTable();
    return std::all_of(colours.begin(), colours.end(),
                       [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); });
}

ImgHandle Store(QImage image)
{
    if (image.isNull()) return 0;
    auto& t = table();
    std::lock_guard g(t.lock);
    const ImgHandle h = t.next++;
    // 0 means no image, so the counter skips it when it wraps after 4294967295.
    if (t.next == 0) t.next = 1;
    t.images.emplace(h, std::move(image));
    return h;
}

std::optional<QImage> Get(ImgHandle handle)
{
    if (handle == 0) return std::nullopt;
    auto& t = table();
    std::lock_guard g(t.lock);
    const auto it = t.images.find(handle);
    if (it == t.images.end()) return std::nullopt;
    // Copied while the lock is held; the caller's copy keeps its pixels even if the handle is then
    // replaced or released.
    return it->second;
}

bool Replace(ImgHandle handle, QImage image)
{
    if (handle == 0 || image.isNull()) return false;
    auto& t = table();
    QImage old;  // destroyed outside the lock
    std::lock_guard g(t.lock);
    const auto it = t.images.find(handle);
    if (it == t.images.end()) return false;
    old = std::exchange(it->second, std::move(image));
    return true;
}

// The mutex is not recursive, so `fn` must not call Store, Get or any other function here that
// locks the table.
bool Modify(ImgHandle handle, const std::function<bool(QImage&)>& fn)
{
    if (handle == 0) return false;
    auto& t = table();
    std::lock_guard g(t.lock);
    const auto it = t.images.find(handle);
    return it != t.images.end() && fn(it->second);
}

void Release(ImgHandle handle)
{
    if (handle == 0) return;
    auto& t = table();
    QImage old;
    {
        std::lock_guard g(t.lock);
        const auto it = t.images.find(handle);
        if (it == t.images.end()) return;
        old = std::move(it->second);
        t.images.erase(it);
    }
    // Called without the lock, so the listener may use the table; the handle is already gone from
    // it.
    if (const auto listener = t.listener.load()) listener(handle);
}

void SetReleaseListener(ReleaseListener listener) { table().listener.store(listener); }

int LiveCount()
{
    auto& t = table();
    std::lock_guard g(t.lock);
    return static_cast<int>(t.images.size());
}

}  // namespace imaging
