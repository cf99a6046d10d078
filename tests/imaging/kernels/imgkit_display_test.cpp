// ImgKitDisplay into real widgets on the offscreen platform, read back with grab().
#include "imaging/imgkit.h"

#include "imaging/images/image_store.h"
#include "imaging/kernels/display.h"
#include "support/images.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Left half red, right half blue.
ImgHandle RedBlue(int w = 400, int h = 300)
{
    QImage image(w, h, QImage::Format_RGB888);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    p.end();
    return imaging::Store(image);
}

QRgb At(QWidget& w, int x, int y) { return w.grab().toImage().pixel(x, y); }

// A window that paints white and then calls the display from its paintEvent, as the
// image window's paint handler does.
class PaintingWindow : public QWidget {
public:
    ImgHandle image = 0;
    int result = -1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        {
            QPainter p(this);
            p.fillRect(rect(), Qt::white);
        }
        if (image) result = ImgKitDisplay(this, image, 1);
    }
};

TEST(ImgKitDisplay, DrawsTheWholeImageStretchedToThePlainWidget)
{
    QWidget w;
    w.resize(60, 40);
    w.show();
    const ImgHandle h = RedBlue();
    EXPECT_EQ(ImgKitDisplay(&w, h, 1), 1);
    QApplication::processEvents();
    EXPECT_EQ(At(w, 5, 20), qRgb(255, 0, 0));
    EXPECT_EQ(At(w, 54, 20), qRgb(0, 0, 255));
    EXPECT_EQ(At(w, 5, 39), qRgb(255, 0, 0));
    // Resized, the image follows the new client area.
    w.resize(200, 30);
    QApplication::processEvents();
    EXPECT_EQ(At(w, 95, 15), qRgb(255, 0, 0));
    EXPECT_EQ(At(w, 105, 15), qRgb(0, 0, 255));
    ImgKitMemFree(h);
}

TEST(ImgKitDisplay, PaintsFromInsideTheWindowsOwnPaintEvent)
{
    PaintingWindow w;
    w.resize(80, 50);
    w.show();
    w.image = RedBlue();
    EXPECT_EQ(At(w, 5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(w.result, 1);
    EXPECT_EQ(At(w, 75, 45), qRgb(0, 0, 255));

    // An effect changes the image behind the same handle: the next paint shows it.
    ASSERT_NE(ImgKitColorReverse(w.image, "", ""), 0);
    EXPECT_EQ(At(w, 5, 5), qRgb(0, 255, 255));
    ImgKitMemFree(w.image);
}

TEST(ImgKitDisplay, ReleasedHandlesAndDestroyedWindowsLeaveNothingBehind)
{
    auto* w = new QWidget;
    w->resize(30, 30);
    const ImgHandle h = RedBlue();
    ASSERT_EQ(ImgKitDisplay(w, h, 1), 1);
    EXPECT_EQ(imaging::DisplayedImage(w), h);
    ImgKitMemFree(h);
    EXPECT_EQ(imaging::DisplayedImage(w), 0u);
    EXPECT_NE(At(*w, 5, 5), qRgb(255, 0, 0));  // the window's own background again

    const ImgHandle g = RedBlue();
    ASSERT_EQ(ImgKitDisplay(w, g, 1), 1);
    delete w;  // the cache entry goes with the window
    ImgKitMemFree(g);

    QWidget v;
    EXPECT_EQ(ImgKitDisplay(&v, 0, 1), 0);
    EXPECT_EQ(ImgKitDisplay(&v, g, 1), 0);
    const ImgHandle k = RedBlue();
    EXPECT_EQ(ImgKitDisplay(&v, k, 0), 0);
    EXPECT_EQ(ImgKitDisplay(&v, k, 2), 0);
    EXPECT_EQ(imaging::DisplayedImage(&v), 0u);
    ImgKitMemFree(k);
}

TEST(ImgKitDisplay, ShowsOneBitAndGreyImages)
{
    QImage mono = testing_support::OneBit(100, 10, 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 50; ++x) mono.setPixel(x, y, 0);
    QImage grey(10, 10, QImage::Format_Grayscale8);
    grey.fill(90);
    const ImgHandle m = imaging::Store(mono), g = imaging::Store(grey);
    QWidget w;
    w.resize(20, 20);
    ImgKitDisplay(&w, m, 1);
    EXPECT_EQ(At(w, 2, 10), qRgb(0, 0, 0));
    EXPECT_EQ(At(w, 17, 10), qRgb(255, 255, 255));
    ImgKitDisplay(&w, g, 1);
    EXPECT_EQ(At(w, 10, 10), qRgb(90, 90, 90));
    ImgKitMemFree(m);
    ImgKitMemFree(g);
}

// A one-bit page is unpacked by the display itself: the window shows exactly what it
// shows for Qt's conversion of the page to grey.
TEST(ImgKitDisplay, OneBitPageLooksLikeItsGreyConversion)
{
    QImage mono = testing_support::OneBit(997, 611, 0);
    for (int y = 0; y < mono.height(); ++y)
        for (int i = 0; i < mono.bytesPerLine(); ++i) mono.scanLine(y)[i] = uchar((y * 131 + i * 29) ^ (y / 7));
    const ImgHandle m = imaging::Store(mono), g = imaging::Store(mono.convertToFormat(QImage::Format_Grayscale8));
    QWidget w;
    w.resize(173, 129);
    ImgKitDisplay(&w, g, 1);
    const QImage expected = w.grab().toImage();
    ImgKitDisplay(&w, m, 1);
    EXPECT_EQ(w.grab().toImage(), expected);
    ImgKitMemFree(m);
    ImgKitMemFree(g);
}

}  // namespace
