#include "imaging/scan/feeder_job.h"

#include "imaging/dialogs/progress_window.h"
#include "imaging/scan/scan_job.h"

#include <QEventLoop>
#include <QPushButton>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sane/sane.h>

namespace imaging {

QString FeederPageText(int page) { return QStringLiteral("%1 枚目を読み込んでいます…").arg(page); }
QString FeederCopiedText(int pages) { return QStringLiteral("%1 枚コピーしました").arg(pages); }
QString FeederSkippedText(int pages) { return QStringLiteral("白紙 %1 枚を除きました").arg(pages); }
QString FeederStopText() { return QStringLiteral("中止"); }

struct FeederJob::Shared {
    sane::ScanRequest request;
    sane::ScanProgress progress;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<sane::ScanResult> ready;  // pages read and not yet taken, two at most
    bool windowCopies = false;           // the window has taken a page and copies it
    bool ended = false;
    sane::FeederResult result;
    QEventLoop* waiting = nullptr;  // the window's wait, while it runs

    // With the lock held: the window's wait ends at once, not at its next look.
    void wakeWindow()
    {
        if (waiting) QMetaObject::invokeMethod(waiting, "quit", Qt::QueuedConnection);
    }

    // A page read waits for the window while the next is read, as long as the window
    // copies none: the scanner does not wait for the window to wake up and take it. With
    // the window busy on a page, the next is read only once it has taken this one, so that
    // no more than two pages are in flight (one being read, one waiting or being copied).
    // After "中止" the pages read are still handed over, in order.
    bool deliver(sane::ScanResult&& page)
    {
        std::unique_lock g(lock);
        ready.push_back(std::move(page));
        changed.notify_all();
        wakeWindow();
        changed.wait(g, [this] {
            return ready.empty() || (ready.size() == 1 && !windowCopies) || progress.cancelled.load();
        });
        return !progress.cancelled.load();
    }

    void run()
    {
        const sane::FeederResult r =
            sane::ScanFeeder(request, progress, [this](sane::ScanResult&& page) { return deliver(std::move(page)); });
        std::lock_guard g(lock);
        result = r;
        ended = true;
        changed.notify_all();
        wakeWindow();
    }
};

FeederJob::FeederJob(QWidget* parent, const sane::ScanRequest& request)
    : shared_(std::make_shared<Shared>()),
      window_(std::make_unique<ProgressWindow>(parent, ScanCaption(), QString(), true))
{
    shared_->request = request;
    window_->cancelButton()->setText(FeederStopText());
    QObject::connect(window_.get(), &ProgressWindow::cancelRequested, window_.get(), [this] { cancel(); });
    abandonTimer_.setSingleShot(true);
    abandonTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&abandonTimer_, &QTimer::timeout, [this] { giveUp(); });
    updateMessage();
    // The worker owns a share of what it uses: left in the driver, it may outlive the job.
    worker_ = std::thread([shared = shared_] { shared->run(); });
}

FeederJob::~FeederJob()
{
    // The worker stops the driver itself: only it calls SANE for the device.
    cancel();
    waitInWindow([this] {
        std::lock_guard g(shared_->lock);
        return shared_->ended;
    });
    abandonTimer_.stop();
    if (abandoned_)
        worker_.detach();
    else
        worker_.join();
    window_->hide();
}

void FeederJob::cancel()
{
    sane::CancelScan(shared_->progress);
    {
        std::lock_guard g(shared_->lock);
        shared_->changed.notify_all();
    }
    if (!abandonTimer_.isActive() && !abandoned_) abandonTimer_.start(kAbandonAfterMs);
}

void FeederJob::giveUp()
{
    // A driver that has not come back from a stop within a few seconds is left to itself:
    // its session is given up, the window stops waiting for it.
    std::lock_guard g(shared_->lock);
    if (shared_->ended) return;
    sane::Abandon(shared_->progress);
    abandoned_ = true;
    shared_->wakeWindow();
}

void FeederJob::waitInWindow(const std::function<bool()>& done)
{
    if (done() || abandoned_) return;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] { window_->setPermille(shared_->progress.permille.load()); });
    tick.start();
    {
        std::lock_guard g(shared_->lock);
        shared_->waiting = &loop;
    }
    // Hidden, the window holds no input back: the others get none meanwhile.
    const auto flags = window_->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    while (!done() && !abandoned_) loop.exec(flags);
    std::lock_guard g(shared_->lock);
    shared_->waiting = nullptr;
}

void FeederJob::setCopied(int pages)
{
    copied_ = pages;
    updateMessage();
}

void FeederJob::setSkipped(int pages)
{
    skipped_ = pages;
    updateMessage();
}

void FeederJob::updateMessage()
{
    if (shared_->progress.cancelled.load()) return;  // the window says that it is stopping
    QString text = FeederPageText(taken_ + 1) + QLatin1Char('\n') + FeederCopiedText(copied_);
    if (skipped_ > 0) text += QLatin1Char('\n') + FeederSkippedText(skipped_);
    window_->setMessage(text);
}

sane::ScanResult FeederJob::next()
{
    {
        // The page taken before is copied: the scanner may read on.
        std::lock_guard g(shared_->lock);
        shared_->windowCopies = false;
        shared_->changed.notify_all();
    }
    sane::ScanResult out;
    bool taken = false;
    auto takeIfReady = [&] {
        std::lock_guard g(shared_->lock);
        if (!shared_->ready.empty()) {
            out = std::move(shared_->ready.front());
            shared_->ready.pop_front();
            shared_->windowCopies = true;
            shared_->changed.notify_all();
            taken = true;
        } else if (shared_->ended) {
            out = sane::ScanResult{};
            out.status = shared_->result.status;
            taken = true;
        }
        return taken;
    };

    if (!takeIfReady()) {
        if (!window_->isVisible()) window_->show();
        waitInWindow(takeIfReady);
    }
    if (!taken) {  // left in the driver
        out = sane::ScanResult{};
        out.status = sane::kStatusAbandoned;
        return out;
    }
    if (out.status == 0) {
        ++taken_;
        updateMessage();
    }
    return out;
}

}  // namespace imaging
