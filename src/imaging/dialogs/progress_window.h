// The imaging layer's progress display: a small window with the caller's title and
// message, a progress bar and a cancel button, shown while a long operation runs on a
// worker thread. The calling handler waits in it; the other windows keep repainting but
// take no input until it closes.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace imaging {

class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    ProgressWindow(QWidget* parent, const QString& title, const QString& message, bool cancellable);

    // Thousandths done; a negative value shows a busy bar.
    void setPermille(int permille);
    QPushButton* cancelButton() const { return cancel_; }
    QString message() const;
    void setMessage(const QString& text);

signals:
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* message_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

struct ProgressOptions {
    bool cancellable = true;
    // The window appears only when the work lasts longer than this, so that a quick
    // operation does not flash a window. Input to other windows is held back meanwhile.
    int showAfterMs = 0;
    // Called on this thread when the user cancels; the work should then end soon.
    std::function<void()> onCancel;
    // Read on this thread for the bar; thousandths, negative while unknown.
    std::function<int()> permille;
};

// Runs work on a worker thread and waits for it in a progress window, processing events;
// the worker's end is signalled to the waiting loop. Returns false when the user
// cancelled (the work has ended all the same).
bool RunWithProgress(QWidget* parent, const QString& title, const QString& message, const std::function<void()>& work,
                     const ProgressOptions& options);

}  // namespace imaging
