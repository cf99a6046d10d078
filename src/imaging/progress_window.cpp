/*
 * Runs a piece of work on its own thread while the calling thread keeps an event loop turning and
 * shows a modal window once the work has lasted long enough. A 20 ms timer ties the two together:
 * it watches the atomic done flag, shows the window, feeds the bar and reports an overdue cancel.
 * Cancelling is only a request: the button emits cancelRequested, RunWithProgress passes it to
 * onCancel, and the wait goes on until the work itself returns.
 */
#include "imaging/progress_window.h"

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
#include <atomic>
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
    // An empty range makes the bar a busy indicator, until setPermille gets a value of 0 or more.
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
        // The disabled button also records that the request was made: closeEvent and keyPressEvent
        // test it, so a second Escape emits nothing.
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
    // QDialog would reject on Escape and hide the window while the work is still running.
    if (event->key() == Qt::Key_Escape) {
        if (cancel_->isEnabled()) cancel_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool RunWithProgress(QWidget* parent, const QString& title, const QString& message,
                     const std::function<void()>& work, const ProgressOptions& options)
{
    // The delay counts from the start of the work, not from the end of the window's
    // construction, which can take long itself (fonts, a slow allocator).
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> done{false};
    // The lambda holds references to locals of this function, so the thread has to be joined
    // before the function returns.
    std::thread worker([&] {
        work();
        done.store(true);
    });

    ProgressWindow window(parent, title, message, options.cancellable);
    bool cancelled = false;
    QElapsedTimer sinceCancel;
    QObject::connect(&window, &ProgressWindow::cancelRequested, &window, [&] {
        cancelled = true;
        sinceCancel.start();
        if (options.onCancel) options.onCancel();
    });

    QEventLoop loop;
    bool overdueCalled = false;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done.load()) {
            loop.quit();
            return;
        }
        if (!window.isVisible() && clock.elapsed() >= options.showAfterMs) {
            window.show();
            loop.quit();  // on again without holding back input, for the cancel button
        }
        if (options.permille) window.setPermille(options.permille());
        if (cancelled && !overdueCalled && options.onCancelOverdue &&
            sinceCancel.elapsed() >= options.cancelOverdueMs) {
            overdueCalled = true;
            options.onCancelOverdue();
        }
    });
    tick.start();
    // While no window is visible, user input is held back in the queue; this loop ends when the
    // work is done or the window appears. A showAfterMs of 0 skips it and the window opens at
    // once.
    if (options.showAfterMs > 0) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done.load()) {
        if (!window.isVisible()) window.show();
        loop.exec();
    }
    tick.stop();
    worker.join();
    window.hide();
    // False as soon as a cancel was requested, even when the work ran to its end.
    return !cancelled;
}

}  // namespace imaging
