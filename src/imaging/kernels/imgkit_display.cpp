/*
 * Shows a stored image on a widget, stretched over its whole area, by painting from an event
 * filter. ImgKitDisplay ties a window to an image handle in the Registry, which keeps one entry
 * per widget with a pixmap already scaled to device pixels. A paint event looks the handle up
 * again, rescales only if the image or the target size has changed, and draws before the widget's
 * own handler runs. Releasing a handle drops the entries that show it, on the application's
 * thread.
 */
#include "imaging/images/image_store.h"
#include "imaging/kernels/display.h"
#include "imaging/kernels/kernels.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <cmath>
#include <unordered_map>

namespace imaging {

namespace {

// A byte form of the image that the resize kernel takes (one-bit images are unpacked by
// the resize itself).
QImage DisplayForm(const QImage& image)
{
    switch (image.format()) {
    // Must come before the size test: Indexed8 counts as one byte per pixel there, and averaging
    // palette indexes would give unrelated colours.
    case QImage::Format_Indexed8:
        return image.convertToFormat(PaletteIsGrey(image) ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    default:
        if (KernelBytesPerPixel(image.format()) != 0) return image;
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
    }
}

QImage Scaled(const QImage& image, QSize size)
{
    const auto f = image.format();
    if (f == QImage::Format_Mono || f == QImage::Format_MonoLSB) return ResizedGrey(image, size.width(), size.height());
    return Resized(DisplayForm(image), size.width(), size.height());
}

class Registry : public QObject {
public:
    struct Entry {
        ImgHandle handle = 0;
        // The cacheKey() of the image the pixmap was made from; an edit of the image changes it,
        // which makes Paint rescale.
        qint64 key = 0;
        QSize size;
        QPixmap pixmap;
    };

    static Registry* Instance()
    {
        // Goes null when qApp deletes the registry, so callers must check the result.
        static QPointer<Registry> instance;
        if (!instance && qApp) {
            instance = new Registry(qApp);
            SetReleaseListener(&Registry::OnRelease);
        }
        return instance;
    }

    ~Registry() override { SetReleaseListener(nullptr); }

    void Remember(QWidget* w, ImgHandle handle)
    {
        auto it = entries_.find(w);
        if (it == entries_.end()) {
            it = entries_.emplace(w, Entry{}).first;
            w->installEventFilter(this);
            // Without this, a new widget at the same address would inherit the old entry.
            connect(w, &QObject::destroyed, this, [this, w] { entries_.erase(w); });
        }
        // The same handle keeps its scaled pixmap; another one starts with a null pixmap, which
        // forces a rescale.
        if (it->second.handle != handle) it->second = Entry{handle, 0, {}, {}};
    }

    void Forget(QWidget* w)
    {
        if (entries_.erase(w)) {
            w->removeEventFilter(this);
            disconnect(w, &QObject::destroyed, this, nullptr);
        }
    }

    ImgHandle Handle(QWidget* w) const
    {
        const auto it = entries_.find(w);
        return it == entries_.end() ? 0 : it->second.handle;
    }

    bool Paint(QWidget* w)
    {
        const auto it = entries_.find(w);
        if (it == entries_.end()) return false;
        Entry& e = it->second;
        const auto image = Get(e.handle);
        if (!image) {
            // This erases the entry, so e must not be used afterwards.
            Forget(w);
            return false;
        }
        const qreal dpr = w->devicePixelRatioF();
        // A widget 101 wide at ratio 1.5 gives lround(151.5) = 152 pixels; the minimum of 1 is
        // there because the resize refuses zero.
        const QSize target(std::max(1, int(std::lround(w->width() * dpr))),
                           std::max(1, int(std::lround(w->height() * dpr))));
        if (e.pixmap.isNull() || e.key != image->cacheKey() || e.size != target) {
            const QImage scaled = Scaled(*image, target);
            if (scaled.isNull()) return false;
            e.pixmap = QPixmap::fromImage(scaled);
            e.pixmap.setDevicePixelRatio(dpr);
            e.key = image->cacheKey();
            e.size = target;
        }
        QPainter painter(w);
        painter.drawPixmap(0, 0, e.pixmap);
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) Paint(static_cast<QWidget*>(watched));
        // Letting the event through puts the widget's own painting on top of the image.
        return false;
    }

private:
    using QObject::QObject;

    // Widgets may be touched only on the application's thread, so a release on another thread is
    // queued to it.
    static void OnRelease(ImgHandle handle)
    {
        auto drop = [handle] {
            if (auto* r = Instance()) {
                for (auto it = r->entries_.begin(); it != r->entries_.end();) {
                    if (it->second.handle == handle) {
                        QWidget* w = it->first;
                        // Step on first: Forget erases the entry, which invalidates an iterator to
                        // it.
                        ++it;
                        r->Forget(w);
                    } else {
                        ++it;
                    }
                }
            }
        };
        if (qApp && QThread::currentThread() == qApp->thread())
            drop();
        else if (qApp)
            QMetaObject::invokeMethod(qApp, drop, Qt::QueuedConnection);
    }

    std::unordered_map<QWidget*, Entry> entries_;
};

}  // namespace

ImgHandle DisplayedImage(QWidget* window)
{
    auto* r = Registry::Instance();
    return r && window ? r->Handle(window) : 0;
}

}  // namespace imaging

int ImgKitDisplay(QWidget* window, ImgHandle image, int mode)
{
    auto* r = imaging::Registry::Instance();
    if (!r || !window || mode != 1) return 0;
    // A handle with no image clears the window's display and still returns 0.
    if (!imaging::Get(image)) {
        r->Forget(window);
        window->update();
        return 0;
    }
    r->Remember(window, image);
    // Inside a paint event the image is drawn at once and the result tells whether it was;
    // otherwise 1 means only that a repaint was requested.
    if (window->testAttribute(Qt::WA_WState_InPaintEvent)) return r->Paint(window) ? 1 : 0;
    window->update();
    return 1;
}
