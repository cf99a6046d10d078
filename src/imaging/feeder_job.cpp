#include "imaging/feeder_job.h"

#include "imaging/progress_window.h"
#include "imaging/scan_job.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <sane/sane.h>

namespace imaging {

QString FeederPageText(int page) { return QStringLiteral("%1 枚目を読み込んでいます…").arg(page); }
QString FeederCopiedText(int pages) { return QStringLiteral("%1 枚コピーしました").arg(pages); }
QString FeederStopText() { return QStringLiteral("中止"); }

FeederJob::FeederJob(QWidget* parent, const sane::ScanRequest& request)
    : request_(request),
      window_(std::make_unique<ProgressWindow>(parent, ScanCaption(), QString(), true))
{
    window_->cancelButton()->setText(FeederStopText());
    QObject::connect(window_.get(), &ProgressWindow::cancelRequested, window_.get(), [this] { cancel(); });
    updateMessage();
    worker_ = std::thread([this] { run(); });
}

FeederJob::~FeederJob()
{
    // The worker stops the driver itself: only it calls SANE for the device.
    cancel();
    worker_.join();
    window_->hide();
}

void FeederJob::run()
{
    const sane::FeederResult r =
        sane::ScanFeeder(request_, progress_, [this](sane::ScanResult&& page) { return deliver(std::move(page)); });
    std::lock_guard g(lock_);
    result_ = r;
    ended_ = true;
    changed_.notify_all();
    wakeWindow();
}

void FeederJob::wakeWindow()
{
    // With the lock held: the window's wait ends at once, not at its next look.
    if (waiting_) QMetaObject::invokeMethod(waiting_, "quit", Qt::QueuedConnection);
}

bool FeederJob::deliver(sane::ScanResult&& page)
{
    // A page read waits for the window while the next is read, as long as the window
    // copies none: the scanner does not wait for the window to wake up and take it. With
    // the window busy on a page, the next is read only once it has taken this one, so that
    // no more than two pages are in flight (one being read, one waiting or being copied).
    // After "中止" the pages read are still handed over, in order.
    std::unique_lock g(lock_);
    ready_.push_back(std::move(page));
    changed_.notify_all();
    wakeWindow();
    changed_.wait(g, [this] {
        return ready_.empty() || (ready_.size() == 1 && !windowCopies_) || progress_.cancelled.load();
    });
    return !progress_.cancelled.load();
}

void FeederJob::cancel()
{
    sane::CancelScan(progress_);
    std::lock_guard g(lock_);
    changed_.notify_all();
}

void FeederJob::setCopied(int pages)
{
    copied_ = pages;
    updateMessage();
}

void FeederJob::updateMessage()
{
    if (progress_.cancelled.load()) return;  // the window says that it is stopping
    window_->setMessage(FeederPageText(taken_ + 1) + QLatin1Char('\n') + FeederCopiedText(copied_));
}

sane::ScanResult FeederJob::next()
{
    {
        // The page taken before is copied: the scanner may read on.
        std::lock_guard g(lock_);
        windowCopies_ = false;
        changed_.notify_all();
    }
    auto takeIfReady = [this](sane::ScanResult* out) {
        std::lock_guard g(lock_);
        if (!ready_.empty()) {
            *out = std::move(ready_.front());
            ready_.pop_front();
            windowCopies_ = true;
            changed_.notify_all();
            return true;
        }
        if (ended_) {
            *out = sane::ScanResult{};
            out->status = result_.status;
            return true;
        }
        return false;
    };

    sane::ScanResult out;
    if (!takeIfReady(&out)) {
        if (!window_->isVisible()) window_->show();
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(20);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            window_->setPermille(progress_.permille.load());
        });
        tick.start();
        {
            std::lock_guard g(lock_);
            waiting_ = &loop;
        }
        while (!takeIfReady(&out)) loop.exec();
        std::lock_guard g(lock_);
        waiting_ = nullptr;
    }
    if (out.status == 0) {
        ++taken_;
        updateMessage();
    }
    return out;
}

}  // namespace imaging
