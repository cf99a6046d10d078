// The progress window's delayed appearance, and dragging the area on the scan dialog's
// preview.
#include "imaging/dialogs/progress_window.h"
#include "imaging/dialogs/scan_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace {

imaging::ProgressWindow* VisibleProgressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* pw = qobject_cast<imaging::ProgressWindow*>(w); pw && pw->isVisible()) return pw;
    return nullptr;
}

// Runs work in the progress window with the given delay and tells when the window was
// first seen, in ms after the run began (-1: never). With `untilSeen` the work lasts
// until the window has been seen (or ten seconds), so no machine is too slow for it;
// otherwise it returns at once.
qint64 FirstSeenMs(int showAfterMs, bool untilSeen, QString* title = nullptr)
{
    std::atomic<bool> seen{false};
    qint64 firstSeen = -1;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* pw = VisibleProgressWindow(); pw && !seen) {
            firstSeen = clock.elapsed();
            if (title) *title = pw->windowTitle();
            seen = true;
        }
    });
    imaging::ProgressOptions options;
    options.showAfterMs = showAfterMs;
    options.cancellable = false;
    clock.start();
    poll.start();
    const bool finished = imaging::RunWithProgress(
        nullptr, QStringLiteral("反転中"), QStringLiteral("しばらくお待ちください"),
        [&] {
            for (int i = 0; untilSeen && !seen && i < 2000; ++i) QThread::msleep(5);
        },
        options);
    EXPECT_TRUE(finished);
    return firstSeen;
}

TEST(ProgressWindow, AppearsOnlyForLongWork)
{
    // Work that ends at once shows nothing within a delay far longer than it takes.
    EXPECT_EQ(FirstSeenMs(5000, false), -1);
    // Longer work shows the window, never before the delay has passed.
    QString title;
    const qint64 seen = FirstSeenMs(300, true, &title);
    EXPECT_GE(seen, 300);
    EXPECT_EQ(title, QStringLiteral("反転中"));
    EXPECT_GE(FirstSeenMs(0, true), 0);
}

TEST(ProgressWindow, CancelReachesTheWorkAndIsReported)
{
    std::atomic<bool> stop{false};
    imaging::ProgressOptions options;
    options.onCancel = [&] { stop = true; };
    // The cancel button is pressed as soon as the window is there, however long that takes.
    QTimer press;
    press.setInterval(20);
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (auto* pw = VisibleProgressWindow()) {
            pw->cancelButton()->click();
            press.stop();
        }
    });
    press.start();
    const bool finished = imaging::RunWithProgress(nullptr, QStringLiteral("t"), QStringLiteral("m"), [&] {
        for (int i = 0; i < 2000 && !stop; ++i) QThread::msleep(5);
    }, options);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(stop);
}

TEST(ScanAreaView, DraggingChoosesTheAreaInInches)
{
    imaging::ScanAreaView view(nullptr);
    view.resize(408, 508);  // 400 × 500 inside the 4-pixel border: 50 pixels to the inch
    QImage preview(80, 100, QImage::Format_RGB888);
    preview.fill(Qt::white);
    view.setPreview(preview, QRectF(0, 0, 8, 10));
    view.show();
    EXPECT_EQ(view.selection(), QRectF(0, 0, 8, 10));  // the whole bed at first
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(4 + 50, 4 + 100));
    QTest::mouseMove(&view, QPoint(4 + 150, 4 + 200));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(4 + 200, 4 + 350));
    const QRectF s = view.selection();
    EXPECT_NEAR(s.left(), 1, 0.03);
    EXPECT_NEAR(s.top(), 2, 0.03);
    EXPECT_NEAR(s.right(), 4, 0.03);
    EXPECT_NEAR(s.bottom(), 7, 0.03);
    // Dragged past the bed: kept on it. Backwards: the same rectangle.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(4 + 350, 4 + 450));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(400, 600));
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(4 + 300, 4 + 400));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(4 + 100, 4 + 50));
    EXPECT_NEAR(view.selection().left(), 2, 0.03);
    EXPECT_NEAR(view.selection().top(), 1, 0.03);
    EXPECT_NEAR(view.selection().right(), 6, 0.03);
    EXPECT_NEAR(view.selection().bottom(), 8, 0.03);
}

}  // namespace
