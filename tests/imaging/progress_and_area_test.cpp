// The progress window's delayed appearance, and dragging the area on the scan dialog's
// preview.
#include "imaging/progress_window.h"
#include "imaging/scan_dialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Whether a progress window was visible at some moment while work of ms ran.
bool WindowSeen(int workMs, int showAfterMs, QString* title = nullptr)
{
    bool seen = false;
    QTimer poll;
    // Timeouts reach this lambda only while events are processed on this thread, so the window is
    // sampled during RunWithProgress and not after it returns.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<imaging::ProgressWindow*>(w) && w->isVisible()) {
                seen = true;
                if (title) *title = w->windowTitle();
            }
    });
    poll.start();
    imaging::ProgressOptions options;
    options.showAfterMs = showAfterMs;
    options.cancellable = false;
    const bool finished = imaging::RunWithProgress(
        nullptr, QStringLiteral("反転中"), QStringLiteral("しばらくお待ちください"),
        [workMs] { QThread::msleep(workMs); }, options);
    EXPECT_TRUE(finished);
    return seen;
}

TEST(ProgressWindow, AppearsOnlyForLongWork)
{
    // The work ends 270 ms before the window is due. The 700 ms run below leaves about 400 ms of
    // visible time, or some forty polls, so a slow start does not hide the window.
    EXPECT_FALSE(WindowSeen(30, 300));
    QString title;
    EXPECT_TRUE(WindowSeen(700, 300, &title));
    EXPECT_EQ(title, QStringLiteral("反転中"));
    EXPECT_TRUE(WindowSeen(100, 0));
}

TEST(ProgressWindow, CancelReachesTheWorkAndIsReported)
{
    std::atomic<bool> stop{false};
    imaging::ProgressOptions options;
    options.onCancel = [&] { stop = true; };
    // Must be queued before RunWithProgress, which returns only when the work is over. The window
    // has to be up within 200 ms under the default delay, or there is no button to click.
    QTimer::singleShot(200, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* pw = qobject_cast<imaging::ProgressWindow*>(w); pw && pw->isVisible())
                pw->cancelButton()->click();
    });
    const bool finished = imaging::RunWithProgress(nullptr, QStringLiteral("t"), QStringLiteral("m"), [&] {
        // The loop ends by itself after about 5 s, so a click that never arrives fails the checks
        // below and does not hang the test.
        for (int i = 0; i < 500 && !stop; ++i) QThread::msleep(10);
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
    // Preview and bed share the ratio 8:10, so the picture fills the 400 × 500 area and widget
    // pixels map to inches by one factor.
    view.setPreview(preview, QRectF(0, 0, 8, 10));
    view.show();
    EXPECT_EQ(view.selection(), QRectF(0, 0, 8, 10));  // the whole bed at first
    // Less the border, the press is at (50, 100), which is 1 and 2 inches; the release at (200,
    // 350) gives 4 and 7. The move between them must not fix the corner.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(4 + 50, 4 + 100));
    QTest::mouseMove(&view, QPoint(4 + 150, 4 + 200));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(4 + 200, 4 + 350));
    const QRectF s = view.selection();
    // 0.03 inch is one and a half widget pixels.
    EXPECT_NEAR(s.left(), 1, 0.03);
    EXPECT_NEAR(s.top(), 2, 0.03);
    EXPECT_NEAR(s.right(), 4, 0.03);
    EXPECT_NEAR(s.bottom(), 7, 0.03);
    // Dragged past the bed: kept on it. Backwards: the same rectangle.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(4 + 350, 4 + 450));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(400, 600));
    // From (6, 8) back to (2, 1) inches: the edges must come out sorted, left 2 and right 6. This
    // drag also replaces the selection before it.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(4 + 300, 4 + 400));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(4 + 100, 4 + 50));
    EXPECT_NEAR(view.selection().left(), 2, 0.03);
    EXPECT_NEAR(view.selection().top(), 1, 0.03);
    EXPECT_NEAR(view.selection().right(), 6, 0.03);
    EXPECT_NEAR(view.selection().bottom(), 8, 0.03);
}

}  // namespace
