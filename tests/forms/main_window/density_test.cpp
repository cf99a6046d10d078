/*
 * Checks the density adjustment from the inside out: first the per-byte table, then the image
 * kernel, then the main window's command. The kernel's output is compared with a plain scalar
 * calculation over the full range of slider positions. The window tests store an image in
 * ScanImage, set TrackBar1, call the form and inspect WorkImage. Progress, abort and busy handling
 * are observed from callbacks that run while the adjustment is still working.
 */
#include "forms/busy.h"
#include "forms/form.h"
#include "forms/main_window/frmmain.h"
#include "imaging/images/image_store.h"
#include "logic/density_kernel.h"
#include "support/app_fixture.h"
#include "ui_frmmain.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <cmath>

using testing_support::AppFixture;

namespace {

// The adjustment as a byte loop would do it, one byte at a time, the double factor
// multiplied in extended precision.
int reference(int byte, int position, bool bw)
{
    // Indexed by position + 3, so the slider must stay within -3 to 6: position 2 reads f[5], 0.7.
    static const double f[] = {1.6, 1.4, 1.2, 1.0, 0.8, 0.7, 0.65, 0.6, 0.55, 0.5};
    // Widening the factor keeps the double's own rounding error. The double 0.7 lies just under
    // 0.7, so 10 gives 6.99… and is cut to 6, where a product rounded to double would give 7.
    long double v = std::trunc(byte * static_cast<long double>(f[position + 3]));
    // Only negative positions have factors above 1: at -3, 160 becomes 256 and is held at 255.
    if (position < 0 && v > 255) v = 255;
    if (bw) v = v <= 128 ? 0 : 255;
    return static_cast<int>(v);
}

// Every byte value, in order and reversed, on rows wide enough for the vector paths,
// with an odd tail after them.
QImage allBytes()
{
    // 259 is 256 + 3: the last three columns repeat the first three values as the tail.
    QImage img(259, 2, QImage::Format_Grayscale8);
    for (int x = 0; x < 259; ++x) {
        img.scanLine(0)[x] = static_cast<uchar>(x & 255);
        img.scanLine(1)[x] = static_cast<uchar>(255 - (x & 255));
    }
    return img;
}

}  // namespace

TEST(DensityTable, EdgeBytes)
{
    // 159 x 1.6 = 254.4, cut to 254; 160 is the first byte to reach the ceiling.
    EXPECT_EQ(copy::DensityTable(-3, false)[159], 254);
    EXPECT_EQ(copy::DensityTable(-3, false)[160], 255);
    EXPECT_EQ(copy::DensityTable(6, false)[255], 127);
    EXPECT_EQ(copy::DensityTable(6, false)[1], 0);
    EXPECT_EQ(copy::DensityTable(1, true)[161], 0);    // 128 after the factor: black
    EXPECT_EQ(copy::DensityTable(1, true)[162], 255);  // 129: white
    EXPECT_EQ(copy::DensityTable(2, false)[10], 6);    // 10 x 0.7 in extended precision
    EXPECT_EQ(copy::DensityTable(0, true)[128], 0);
    EXPECT_EQ(copy::DensityTable(0, true)[129], 255);
    EXPECT_EQ(copy::DensityBytesPerRow(7, 1), 3);
    // Kind 5, passed with RGB888 below, counts three bytes a pixel, 7 x 3, without row padding.
    EXPECT_EQ(copy::DensityBytesPerRow(7, 5), 21);
    EXPECT_EQ(copy::DensityBytesPerRow(7, 0), 0);
}

TEST(DensityKernel, MatchesTheByteLoopForEveryByteAtEverySlider)
{
    const QImage src = allBytes();
    for (int position = -3; position <= 6; ++position) {
        const QImage grey = copy::AdjustDensity(src, 3, position, false);
        const QImage mono = copy::AdjustDensity(src, 3, position, true);
        // The loop below reads index 1 as white, which relies on this format.
        ASSERT_EQ(mono.format(), QImage::Format_Mono);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < src.width(); ++x) {
                const int b = src.constScanLine(y)[x];
                ASSERT_EQ(grey.constScanLine(y)[x], reference(b, position, false)) << position << " " << b;
                const bool white = mono.pixelIndex(x, y) == 1;
                ASSERT_EQ(white, reference(b, position, true) == 255) << position << " " << b;
            }
    }
}

TEST(DensityKernel, ColourBytesAndFillerBytes)
{
    // Width 3 in 24 bits: 9 bytes processed, 3 filler bytes left as they were.
    QImage src(3, 1, QImage::Format_RGB888);
    uchar* row = src.scanLine(0);
    // Filler is set too, so that it can be compared afterwards; 200 + 11 still fits a byte.
    for (int i = 0; i < src.bytesPerLine(); ++i) row[i] = static_cast<uchar>(200 + i);
    const QImage out = copy::AdjustDensity(src, 5, 6, false);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out.constScanLine(0)[i], (200 + i) / 2);
    for (int i = 9; i < src.bytesPerLine(); ++i) EXPECT_EQ(out.constScanLine(0)[i], 200 + i);
    // Black and white from colour: white only where every channel came out white.
    QImage c(2, 1, QImage::Format_RGB888);
    c.setPixel(0, 0, qRgb(255, 255, 255));
    // At position 0 the factor is 1, so blue stays 100, under the threshold, and turns the whole
    // pixel black.
    c.setPixel(1, 0, qRgb(255, 255, 100));
    const QImage m = copy::AdjustDensity(c, 5, 0, true);
    EXPECT_EQ(m.pixelIndex(0, 0), 1);
    EXPECT_EQ(m.pixelIndex(1, 0), 0);
}

TEST(DensityKernel, AbortBetweenBandsGivesNoImage)
{
    QImage big(6000, 6000, QImage::Format_Grayscale8);  // more than one band of 32 MiB
    big.fill(100);
    int calls = 0;
    // The callback agrees once and then refuses; a count of 2 shows it is not asked again.
    const QImage out = copy::AdjustDensity(big, 3, 2, false, [&](int) { return ++calls < 2; });
    EXPECT_TRUE(out.isNull());
    EXPECT_EQ(calls, 2);
}

class DensityAdjust : public AppFixture {
protected:
    // Takes the place of a scan: WorkImage is left for DensityAdjust to fill.
    void holdGreyScan()
    {
        QImage img = allBytes();
        frmMain->ScanImage = imaging::Store(img);
        frmMain->ui->BitBtn8->setEnabled(true);
    }
};

TEST_F(DensityAdjust, ProgressControlsDuringTheRunAndTheClipboardSurvives)
{
    start();
    holdGreyScan();
    QApplication::clipboard()->setText("利用者のクリップボード");
    frmMain->ui->TrackBar1->setValue(6);
    bool seenRunning = false;
    // A zero timer fires only when events are processed, so this runs inside DensityAdjust.
    // isHidden() reads each control's own flag, whether or not its window is shown.
    QTimer::singleShot(0, [&] {
        seenRunning = frmMain->StatusPanel(0)->width() == 165 && frmMain->ui->EffectButton->isHidden() &&
                      !frmMain->ui->ProgressBar1->isHidden() && !frmMain->ui->BreakDone->isHidden() &&
                      ui::IsBusy();
    });
    ASSERT_TRUE(frmMain->DensityAdjust(false));
    EXPECT_TRUE(seenRunning);
    EXPECT_EQ(frmMain->StatusPanel(0)->width(), 0);
    EXPECT_FALSE(frmMain->ui->EffectButton->isHidden());
    EXPECT_TRUE(frmMain->ui->ProgressBar1->isHidden());
    EXPECT_TRUE(frmMain->ui->BreakDone->isHidden());
    EXPECT_EQ(frmMain->ui->ProgressBar1->maximum(), 2);
    const auto work = imaging::Get(frmMain->WorkImage);
    ASSERT_TRUE(work);
    EXPECT_EQ(work->constScanLine(0)[255], 127);
    EXPECT_EQ(QApplication::clipboard()->text(), "利用者のクリップボード");
    EXPECT_FALSE(ui::IsBusy());
}

TEST_F(DensityAdjust, AbortKeepsTheImageHeldBefore)
{
    start();
    QImage big(2000, 3000, QImage::Format_Grayscale8);
    big.fill(200);
    frmMain->ScanImage = imaging::Store(big);
    frmMain->ui->TrackBar1->setValue(2);
    QTimer::singleShot(0, [] { frmMain->ui->BreakDone->click(); });
    EXPECT_FALSE(frmMain->DensityAdjust(true));
    EXPECT_EQ(frmMain->WorkImage, 0u);  // the first copy of a run: still none
    EXPECT_TRUE(frmMain->ui->BreakDone->isHidden());
}

TEST_F(DensityAdjust, CompactModeAndSliderAtZeroMakeAPlainCopy)
{
    start();
    holdGreyScan();
    // Counted with the scan already stored, so only WorkImage can add to it.
    const int before = imaging::LiveCount();
    // ShortMode overrides both the slider at 6 and the black-and-white argument: the result stays
    // grey.
    frmMain->ShortMode = 1;
    frmMain->ui->TrackBar1->setValue(6);
    ASSERT_TRUE(frmMain->DensityAdjust(true));
    EXPECT_EQ(imaging::Get(frmMain->WorkImage)->format(), QImage::Format_Grayscale8);
    frmMain->ShortMode = 0;
    frmMain->ui->TrackBar1->setValue(0);
    ASSERT_TRUE(frmMain->DensityAdjust(false));
    EXPECT_EQ(imaging::Get(frmMain->WorkImage)->constScanLine(0)[200], 200);
    // The replaced WorkImage was released: one image more than before, not two.
    EXPECT_EQ(imaging::LiveCount(), before + 1);
}

TEST_F(DensityAdjust, TheDensityButtonRefusesATwoLevelImage)
{
    start();
    QImage mono(16, 16, QImage::Format_Mono);
    mono.fill(1);
    frmMain->ScanImage = imaging::Store(mono);
    frmMain->ui->BitBtn8->setEnabled(true);
    frmMain->ui->TrackBar1->setValue(3);
    frmMain->ConcSetup(frmMain);
    EXPECT_EQ(frmMain->ui->TrackBar1->value(), 0);
    // Must stop here on a mismatch, because messages[1] is read next.
    ASSERT_EQ(prompter->messages.size(), 2u);  // the settings file's, then this one
    EXPECT_TRUE(prompter->messages[1].text.startsWith("白黒コピーを標準状態で読込んだ場合は、\r\n"));
}

TEST_F(DensityAdjust, CommandsArrivingWhileBusyAreIgnoredButTheAbortIsNot)
{
    start();
    int runs = 0;
    QPushButton other;
    ui::bindClick(&other, [&](QObject*) { ++runs; });
    {
        // Busy lasts until the closing brace. The count is still 0 after it, so the click was
        // dropped, not replayed when the scope ended.
        const ui::BusyScope busy;
        other.click();
        frmMain->ui->BreakDone->click();
    }
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(frmMain->CancelRequested);
    other.click();
    EXPECT_EQ(runs, 1);
}
