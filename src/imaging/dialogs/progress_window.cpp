#include "imaging/dialogs/progress_window.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

namespace imaging {

ProgressWindow::ProgressWindow(QWidget* parent, const QString& title, const QString& message,
                               bool cancellable)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ImgKitProgress"));
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    message_ = new QLabel(message, this);
    message_->setMinimumWidth(280);
    message_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setEnabled(cancellable);
    cancel_->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel_);
    layout->addWidget(message_);
    layout->addWidget(bar_);
    layout->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancel_->setEnabled(false);
        message_->setText(QStringLiteral("中止しています…"));
        emit cancelRequested();
    });
}

void ProgressWindow::setPermille(int permille)
{
    if (permille < 0) {
        bar_->setRange(0, 0);
    } else {
        bar_->setRange(0, 1000);
        bar_->setValue(std::min(permille, 1000));
    }
}

QString ProgressWindow::message() const { return message_->text(); }

void ProgressWindow::setMessage(const QString& text) { message_->setText(text); }

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    // The window closes when the work ends; the title bar's close box means cancel.
    event->ignore();
    if (cancel_->isEnabled()) cancel_->click();
}

void ProgressWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (cancel_->isEnabled()) cancel_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace {

// What the worker shares with the waiting thread; the worker may outlive the wait.
struct WorkState {
    std::mutex lock;
    bool done = false;
    QEventLoop* loop = nullptr;  // told when the work ends; null once nobody waits
};

}  // namespace

bool RunWithProgress(QWidget* parent, const QString& title, const QString& message, const std::function<void()>& work,
                     const ProgressOptions& options)
{
    // The delay counts from the start of the work, not from the end of the window's
    // construction, which can take long itself (fonts, a slow allocator).
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    auto state = std::make_shared<WorkState>();
    state->loop = &loop;
    std::thread worker([state, work] {
        work();
        std::lock_guard g(state->lock);
        state->done = true;
        if (state->loop) QMetaObject::invokeMethod(state->loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    const auto isDone = [&state] {
        std::lock_guard g(state->lock);
        return state->done;
    };

    ProgressWindow window(parent, title, message, options.cancellable);
    bool cancelled = false;
    QObject::connect(&window, &ProgressWindow::cancelRequested, &window, [&] {
        cancelled = true;
        if (options.onCancel) options.onCancel();
    });
    // The bar follows the work at a glance's pace; the end does not wait for it.
    QTimer bar;
    if (options.permille) {
        bar.setInterval(50);
        QObject::connect(&bar, &QTimer::timeout, &window, [&] { window.setPermille(options.permille()); });
        bar.start();
    }

    if (options.showAfterMs > 0 && !isDone()) {
        QTimer::singleShot(std::max<qint64>(0, options.showAfterMs - clock.elapsed()), &loop, [&] { loop.quit(); });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!isDone()) {
        window.show();
        if (options.permille) window.setPermille(options.permille());
        while (!isDone()) loop.exec();
    }
    bar.stop();
    {
        std::lock_guard g(state->lock);
        state->loop = nullptr;
    }
    worker.join();
    window.hide();
    return !cancelled;
}

}  // namespace imaging
