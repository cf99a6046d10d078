/*
 * Drives the main window and its dialogs, then reads back geometry, texts, enabled states and
 * recorded messages. The windows are shared globals such as frmMain, FSizeDialog and PrintImage,
 * so most tests first call start() and then act on them, either by calling a handler directly or
 * by sending a real click, key or close. Direct calls also reach handlers whose button is still
 * disabled. Settings have to be written before the windows are created. The fixture's prompter
 * records messages and quit requests, which the tests compare afterwards. The help file search is
 * tested without the fixture, on a temporary directory tree.
 */
#include "forms/busy.h"
#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "forms/help_viewer.h"
#include "forms/main_window/frmmain.h"
#include "forms/main_window/startup.h"
#include "forms/okbottomdlg.h"
#include "forms/optiondialog.h"
#include "forms/printimage.h"
#include "logic/convert.h"
#include "logic/cp932.h"
#include "support/app_fixture.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"
#include "ui_okbottomdlg.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

using testing_support::AppFixture;

class MainWindow : public AppFixture {};

TEST_F(MainWindow, StartUpCreatesTheWindowsInOrderAndShowsTheMainWindowAfterTheTimer)
{
    // The windows are created here without start(), so that the state before the first timer tick
    // can be examined.
    writeSettings(testing_support::DefaultSettingsBytes());
    app::CreateLastingWindows();
    // The creation sequence ran while only the size and zoom dialog existed before it.
    ASSERT_NE(FSizeDialog, nullptr);
    ASSERT_NE(PrintImage, nullptr);
    ASSERT_NE(OptionDialog, nullptr);
    // The timer runs but no events have been processed yet, so the window must still be hidden.
    // The qWait loop below lets the 250 ms pass, and its 5000 ms limit turns a window that stays
    // hidden into a failure instead of a hang.
    EXPECT_EQ(frmMain->Timer1->interval(), 250);
    EXPECT_TRUE(frmMain->Timer1->isActive());
    EXPECT_FALSE(frmMain->isVisible());
    QElapsedTimer clock;
    clock.start();
    while (!frmMain->isVisible() && clock.elapsed() < 5000) QTest::qWait(10);
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_FALSE(frmMain->Timer1->isActive());
    app::DestroyLastingWindows();
}

TEST_F(MainWindow, AStartInCompactModeNeverShowsTheMainWindow)
{
    writeSettings(app::ToCp932(QString::fromUtf8("1/0/0/300/72/144/4/100/100/28.7/21/1/0/1/3/1/")));
    start();
    // Calling the handler directly replaces the wait for the interval, so the checks that follow
    // see the state after the tick.
    frmMain->Timer1Timer(frmMain->Timer1);
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_FALSE(frmMain->Timer1->isActive());
}

TEST_F(MainWindow, FoldingAndUnfoldingMovesTheFourControlsByThePanelHeight)
{
    start();
    auto* u = frmMain->ui.get();
    EXPECT_EQ(frmMain->ClientHeight(), 328);
    EXPECT_EQ(u->ClientArea->width(), 351);
    // The panel adds 416 - 328 = 88 pixels: the progress bar goes from 303 to 391, the track bar
    // from 299 to 387, the status bar from 296 to 384. The second round would expose an offset
    // that is not fully taken back when folding.
    for (int round = 0; round < 2; ++round) {
        frmMain->EffectButtonClick(u->EffectButton);
        EXPECT_EQ(frmMain->ClientHeight(), 416);
        EXPECT_EQ(u->EffectButton->text(), "エフェクト　▲");
        EXPECT_EQ(u->ProgressBar1->y(), 391);
        EXPECT_EQ(u->BreakDone->y(), 391);
        EXPECT_EQ(u->ConcSet->y(), 391);
        EXPECT_EQ(u->TrackBar1->y(), 387);
        EXPECT_EQ(u->StatusBar1->y(), 416 - 32);
        // These two sit above the panel and must keep their place while it is open.
        EXPECT_EQ(u->Label22->y(), 274);
        EXPECT_EQ(u->EffectButton->y(), 303);
        frmMain->EffectButtonClick(u->EffectButton);
        EXPECT_EQ(frmMain->ClientHeight(), 328);
        EXPECT_EQ(u->EffectButton->text(), "エフェクト　▼");
        EXPECT_EQ(u->ProgressBar1->y(), 303);
        EXPECT_EQ(u->TrackBar1->y(), 299);
        EXPECT_EQ(u->StatusBar1->y(), 296);
    }
}

// Unfolded near the bottom of the screen (as at twice the scale, where the screen has
// little more room than the unfolded window), the window moves up to stay whole.
TEST_F(MainWindow, UnfoldingNearTheBottomOfTheScreenKeepsTheWindowOnIt)
{
    start();
    frmMain->show();
    const QRect free = frmMain->screen()->availableGeometry();
    // The frame ends a few pixels above the lower edge of the free area, so the 88 pixels gained
    // by unfolding cannot fit without moving the window up.
    frmMain->move(free.left() + 10, free.bottom() - frmMain->frameGeometry().height() - 4);
    QApplication::processEvents();
    frmMain->EffectButtonClick(frmMain->ui->EffectButton);
    EXPECT_TRUE(free.contains(frmMain->frameGeometry())) << free.bottom() << " " << frmMain->frameGeometry().bottom();
    // The correction is vertical; the horizontal position must survive it.
    EXPECT_EQ(frmMain->x(), free.left() + 10);
    frmMain->hide();
}

TEST_F(MainWindow, GivingUpTheImageFoldsAnUnfoldedPanelOnly)
{
    start();
    auto* u = frmMain->ui.get();
    // The button starts disabled, so it is enabled by hand to make its later disabling visible.
    u->BitBtn8->setEnabled(true);
    frmMain->EffectButtonClick(u->EffectButton);
    frmMain->GiveUpImage(true);
    EXPECT_EQ(frmMain->ClientHeight(), 328);
    EXPECT_FALSE(u->BitBtn8->isEnabled());
    EXPECT_TRUE(u->BitBtn6->isEnabled());
    // The panel is already folded now. A call that merely toggled it would open it again and give
    // 416.
    frmMain->GiveUpImage(true);
    EXPECT_EQ(frmMain->ClientHeight(), 328);
    EXPECT_EQ(u->EffectButton->text(), "エフェクト　▼");
}

TEST_F(MainWindow, InitialStatesOfTheControls)
{
    start();
    auto* u = frmMain->ui.get();
    EXPECT_FALSE(u->BitBtn1->isEnabled());
    EXPECT_FALSE(u->BitBtn5->isEnabled());
    EXPECT_TRUE(u->BitBtn6->isEnabled());
    EXPECT_FALSE(u->BitBtn8->isEnabled());
    EXPECT_FALSE(u->EffectButton->isEnabled());
    // isHidden is asked instead of isVisible because the main window itself is not shown:
    // isVisible would be false for each child, hidden on purpose or not.
    for (QWidget* w : {static_cast<QWidget*>(u->ProgressBar1), static_cast<QWidget*>(u->BreakDone),
                       static_cast<QWidget*>(u->CheckBox1), static_cast<QWidget*>(u->CheckBox2),
                       static_cast<QWidget*>(u->Label26), static_cast<QWidget*>(u->Label27)})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_EQ(frmMain->StatusPanel(0)->width(), 0);
    EXPECT_EQ(frmMain->StatusPanel(1)->width(), 200);
    EXPECT_EQ(u->TrackBar1->minimum(), -3);
    EXPECT_EQ(u->TrackBar1->maximum(), 6);
    EXPECT_EQ(u->BitBtn2_1->property("tag").toInt(), 0);
    EXPECT_EQ(u->BitBtn2->property("tag").toInt(), 1);
    EXPECT_EQ(frmMain->windowTitle(), "ミラボ Ver 3.83S");
    EXPECT_EQ(u->Exit1->text(), "終了 (&X)");
    EXPECT_EQ(u->N2->text(), "縮小(&S)");
}

TEST_F(MainWindow, PercentBoxWithAFixedAspectShowsOnlyTheVerticalPercentage)
{
    start();
    auto* d = FSizeDialog->ui.get();
    ui::setText(d->Edit1, "120");
    ui::setText(d->Edit2, "80");
    // Edit2 already holds 80, yet the label shows 120 alone until RadioButton1 is checked; then
    // both values appear.
    frmMain->CheckBox1Click(frmMain);
    EXPECT_EQ(frmMain->ui->ZoomPress_Label->text(), "120 %");
    ui::setChecked(d->RadioButton1, true);
    frmMain->CheckBox1Click(frmMain);
    EXPECT_EQ(frmMain->ui->ZoomPress_Label->text(), "120 % X 80 %");
    EXPECT_TRUE(frmMain->ui->CheckBox1->isChecked());
    EXPECT_FALSE(frmMain->ui->CheckBox2->isChecked());
}

TEST_F(MainWindow, ClickingTheTickedCentimetreBoxKeepsItTickedAndRebuildsTheLabel)
{
    start();
    auto* u = frmMain->ui.get();
    // Both boxes start hidden and must be on screen to receive real mouse clicks.
    u->CheckBox1->show();
    u->CheckBox2->show();
    frmMain->show();
    QTest::mouseClick(u->CheckBox2, Qt::LeftButton);
    EXPECT_TRUE(u->CheckBox2->isChecked());
    EXPECT_FALSE(u->CheckBox1->isChecked());
    EXPECT_EQ(u->ZoomPress_Label->text(), "21.00 Cm X 18.50 Cm");
    // The dummy text proves that the second click rebuilds the label, since the expected text is
    // the same as before. A plain check box would also lose its tick on that click.
    u->ZoomPress_Label->setText("x");
    QTest::mouseClick(u->CheckBox2, Qt::LeftButton);
    EXPECT_TRUE(u->CheckBox2->isChecked());
    EXPECT_FALSE(u->CheckBox1->isChecked());
    EXPECT_EQ(u->ZoomPress_Label->text(), "21.00 Cm X 18.50 Cm");
    // With a fixed aspect the proportional step rewrites the dependent size: A4 led by
    // a vertical 21.00 cm.
    frmMain->ZoomAspectFixed = true;
    QTest::mouseClick(u->CheckBox2, Qt::LeftButton);
    // The ratio 8.27 / 11.69 gives 21.00 * 8.27 / 11.69 = 14.856, shown as 14.86. Using 210 / 297
    // would give 14.85 and fail here.
    EXPECT_EQ(FSizeDialog->ui->Edit10->text(), "14.86");
    EXPECT_EQ(u->ZoomPress_Label->text(), "21.00 Cm X 14.86 Cm");
}

TEST_F(MainWindow, ATextThatIsNoNumberStopsTheProportionalStepWithTheMessage)
{
    start();
    frmMain->ZoomAspectFixed = true;
    FSizeDialog->ui->Edit9->setText("abc");
    frmMain->ui->CheckBox2->show();
    frmMain->show();
    // Dropping earlier messages leaves just those caused by the click, so the whole list can be
    // compared.
    prompter->messages.clear();
    QTest::mouseClick(frmMain->ui->CheckBox2, Qt::LeftButton);
    EXPECT_EQ(prompter->messageTexts(), QStringList{"'abc' は浮動小数点数ではありません"});
    EXPECT_EQ(prompter->messages[0].caption, "ミラボ　Ｖｅｒ3.83S");
    // The guard has to be down again on the failure path too, not just after a successful step.
    EXPECT_FALSE(frmMain->CheckGuard);
}

TEST_F(MainWindow, HelpIsOpenedFromTheStartDirectoryElseFromTheInstalledCopy)
{
    start();
    EXPECT_EQ(frmMain->HelpFileName(), startDir() + "/ミラボ.hlp");
    EXPECT_EQ(HelpFileCandidates(frmMain->HelpFileName()).first(), frmMain->HelpFileName());
    QFile f(startDir() + "/ミラボ.hlp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body><h1 id=\"contents\">目次</h1><p>テスト用</p></body></html>");
    // Closing flushes the buffered text to disk before the viewer reads the file.
    f.close();
    QTextBrowser* viewer = ShowHelpContents(frmMain->HelpFileName());
    EXPECT_TRUE(viewer->toPlainText().contains("テスト用"));
    QFile::remove(startDir() + "/ミラボ.hlp");
    viewer = ShowHelpContents("/nonexistent/ミラボ.hlp");
    // Without the start directory's file the installed copy, or the checkout's, is shown.
    EXPECT_FALSE(viewer->toPlainText().contains("見つかりません"));
    EXPECT_FALSE(viewer->toPlainText().isEmpty());
    // When no candidate exists the viewer says so and names the file asked for.
    const QString missing = startDir() + "/ミラボ.hlp";
    // Passing the list explicitly bypasses HelpFileCandidates, so neither an installed copy nor
    // the checkout's can be found in place of the missing file.
    viewer = ShowHelpContents(QStringList{missing, startDir() + "/installed/ミラボ.hlp"});
    EXPECT_TRUE(viewer->toPlainText().contains("ヘルプファイルが見つかりません"));
    EXPECT_TRUE(viewer->toPlainText().contains(missing));
    viewer->close();
}

// An installed program looks for the help file in the start directory and its installed
// folder only; a program in a build folder (CMake's cache beside it) also, last, in the
// checkout the cache names, whatever folder the build was made from.
TEST(HelpFiles, TheCheckoutIsTriedOnlyFromABuildFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.path() + "/usr/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString start = root.path() + "/start/ミラボ.hlp";

    const QStringList installed = HelpFileCandidates(start, bin);
    // The size is asserted because the lines below index into the list. None of the files under
    // the temporary root is created: candidates are listed whether or not they exist.
    ASSERT_EQ(installed.size(), 3) << installed.join(' ').toStdString();
    EXPECT_EQ(installed[0], start);
    EXPECT_EQ(installed[1], bin + "/" MIRABO_BIN_TO_DATA "/ミラボ.hlp");
    for (const QString& c : installed) EXPECT_FALSE(c.startsWith(MIRABO_SOURCE_DIR)) << c.toStdString();

    QFile cache(bin + "/CMakeCache.txt");
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    // The lines around CMAKE_HOME_DIRECTORY are decoys. CMAKE_HOME_X shares the start of its name,
    // so a loose match on the prefix could pick up the wrong value.
    cache.write("# This is the CMakeCache file.\nCMAKE_BUILD_TYPE:STRING=Release\n"
                "CMAKE_HOME_DIRECTORY:INTERNAL=/elsewhere/checkout\nCMAKE_HOME_X:INTERNAL=no\n");
    cache.close();
    EXPECT_EQ(HelpFileCandidates(start, bin), installed + QStringList{"/elsewhere/checkout/data/help/ミラボ.hlp"});

    // This test program runs from its build folder: the last candidate is the checkout's file.
    const QString checkout = HelpFileCandidates(start).last();
    EXPECT_EQ(QFileInfo(checkout).canonicalFilePath(),
              QFileInfo(MIRABO_SOURCE_DIR "/data/help/ミラボ.hlp").canonicalFilePath());
    // canonicalFilePath returns an empty string for a missing file, so the comparison above would
    // also pass if both were absent. This check rules that out.
    EXPECT_TRUE(QFileInfo(checkout).isFile());
}

TEST_F(MainWindow, ReDisplayShowsTheImageWindowFittedToTheReadArea)
{
    start();
    frmMain->show();
    frmMain->BitBtn8Click(frmMain);
    EXPECT_TRUE(PrintImage->isVisible());
    EXPECT_FALSE(frmMain->ui->BitBtn6->isEnabled());
    // The width is cut to a whole pixel, not rounded: a height of 1000 gives 707.4 and so 707.
    EXPECT_EQ(PrintImage->width(), static_cast<int>(PrintImage->height() * (8.27f / 11.69f)));
    PrintImage->Exit1Click(PrintImage);
    EXPECT_FALSE(PrintImage->isVisible());
    EXPECT_TRUE(frmMain->ui->BitBtn6->isEnabled());
}

// The close boxes, the image window's popup menu and the quality dialog's scroll bar are
// commands like the buttons: ignored while a long operation runs, served after it.
TEST_F(MainWindow, CloseBoxesPopupMenuAndScrollBarAreIgnoredWhileBusy)
{
    start();
    frmMain->show();
    PrintImage->show();
    TOKBottomDlg quality;
    QAction* closeImage = PrintImage->Exit1;
    {
        // The busy state lasts until the closing brace; the same commands are repeated after it to
        // show that they work again.
        const ui::BusyScope busy;
        EXPECT_FALSE(frmMain->close());
        closeImage->trigger();
        quality.ui->ScrollBar1->setValue(quality.ui->ScrollBar1->value() + 7);
    }
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(prompter->quitCalls, 0);
    EXPECT_TRUE(PrintImage->isVisible());
    // The bar itself has moved by 7, but its handler was not served, so the text still shows
    // another number.
    EXPECT_NE(quality.ui->Edit1->text(), app::IntToStr(quality.ui->ScrollBar1->value()));

    closeImage->trigger();
    EXPECT_FALSE(PrintImage->isVisible());
    // A further step is needed because setting a scroll bar to the value it already has emits no
    // signal.
    quality.ui->ScrollBar1->setValue(quality.ui->ScrollBar1->value() + 1);
    EXPECT_EQ(quality.ui->Edit1->text(), app::IntToStr(quality.ui->ScrollBar1->value()));
    EXPECT_TRUE(frmMain->close());
    EXPECT_EQ(prompter->quitCalls, 1);
}

TEST_F(MainWindow, EscapeClosesNeitherDialogWhoseButtonsDoNotAnswerToIt)
{
    start();
    TOKBottomDlg quality;
    for (QDialog* d : {static_cast<QDialog*>(FSizeDialog), static_cast<QDialog*>(OptionDialog),
                       static_cast<QDialog*>(&quality)}) {
        d->show();
        // QDialog by default rejects and hides itself on Escape, so staying visible shows that the
        // dialogs override this.
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible()) << d->metaObject()->className();
        d->hide();
    }
}

// The printer-margin label is greyed outside the same-size zoom: its navy gives way to
// the disabled look (before, its style sheet's colour held in both states).
TEST_F(MainWindow, TheDisabledMarginLabelLooksDisabled)
{
    start();
    frmMain->show();
    QLabel* label = frmMain->ui->Label1;
    // The pixels of the label's text in navy, the colour of the enabled caption.
    const auto navyPixels = [label](bool enabled) {
        label->setEnabled(enabled);
        QApplication::processEvents();
        const QImage shot = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int navy = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // A pixel counts when blue exceeds both red and green by more than 60. Navy (0, 0,
                // 128) does, while a grey has equal parts and does not. The comparison adds 1 or 0
                // to the count.
                navy += c.blue() > c.red() + 60 && c.blue() > c.green() + 60;
            }
        return navy;
    };
    // The enabled count comes first to prove that the measure finds navy text at all; without it,
    // the zero below could mean an empty picture.
    EXPECT_GT(navyPixels(true), 10);
    EXPECT_EQ(navyPixels(false), 0);
    frmMain->hide();
}
