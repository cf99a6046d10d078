/*
 * Presses the compact window's buttons and checks both the labels shown there and the state left
 * in the main window. A test that needs particular settings writes them first, then start() sets
 * up the program and enter() opens the compact window with a script that runs while it is shown.
 * Read size, zoom and the margin choice are kept in frmMain, which outlasts the compact window, so
 * many checks come after enter() has returned. SpeedButton1 leads back to the main window and
 * brings its labels up to date. The last test swaps the scripted prompter for one that really
 * shows the window modally, and drives it with timers.
 */
#include "forms/form.h"
#include "forms/fsizedialog.h"
#include "forms/main_window/frmmain.h"
#include "forms/main_window/startup.h"
#include "forms/optiondialog.h"
#include "forms/printimage.h"
#include "forms/shortform.h"
#include "imaging/images/image_store.h"
#include "logic/cp932.h"
#include "support/app_fixture.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"
#include "ui_shortform.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <functional>

using testing_support::AppFixture;

namespace {

// A settings line: the given fields over the defaults of a first run, the free zoom's
// percentages written as 0.
QByteArray Settings(std::vector<std::pair<int, const char*>> fields)
{
    // These go in front so that a caller's own 22 and 23 come later in the list, as when the free
    // zoom return test passes 120 and 80.
    fields.insert(fields.begin(), {{22, "0"}, {23, "0"}});
    return testing_support::SettingsBytes(fields);
}

// The 24 fields of the settings file the program wrote.
QStringList WrittenFields(const QByteArray& bytes)
{
    // Text with fewer fields gives a shorter list, so check the size before indexing. The list
    // counts from 0 while Settings numbers its fields from 1: the compact mode flag is field 16
    // there and fields[15] here.
    return app::FromCp932(bytes).split(QLatin1Char('/')).mid(0, 24);
}

}  // namespace

class CompactWindow : public AppFixture {
protected:
    // Enters compact mode from the main window; the script runs while the compact window
    // is shown modally. The window is destroyed when N2Click returns.
    void enter(std::function<void(TShortForm*)> script = {})
    {
        // The script must be queued before the click, because N2Click does not return until the
        // showing is over. A failed ASSERT returns from this lambda only, so a wrong dialog skips
        // the script without ending the test.
        prompter->modalScripts.push_back([script](QDialog* d) {
            ASSERT_EQ(d, ShortForm);
            if (script) script(ShortForm);
        });
        frmMain->N2Click(frmMain);
        EXPECT_EQ(ShortForm, nullptr);
    }
    Ui::TfrmMain* m() const { return frmMain->ui.get(); }
};

// Field 16 set to 1 is what makes Timer1Timer open the compact window. The flag `shown` starts
// false and is set inside the script, so the test also fails if the script never runs.
TEST_F(CompactWindow, AStartInCompactModeOpensTheCompactWindowInsteadOfTheMainWindow)
{
    writeSettings(Settings({{16, "1"}}));
    start();
    bool shown = false;
    prompter->modalScripts.push_back([&](QDialog* d) {
        ASSERT_NE(ShortForm, nullptr);
        EXPECT_EQ(d, ShortForm);
        shown = ShortForm->isVisible();
        EXPECT_FALSE(frmMain->isVisible());
        EXPECT_EQ(ShortForm->windowTitle(), "  ミラボ　簡 易 表 示");
        EXPECT_EQ(ShortForm->size(), QSize(321, 138));
        EXPECT_EQ(ShortForm->ui->SizeLabel->text(), "Ａ４");
        EXPECT_EQ(ShortForm->ui->ExchengeLabel->text(), "100%");
        EXPECT_EQ(ShortForm->ui->SpeedButton3->toolTip(), "終　了");
        EXPECT_EQ(ShortForm->ui->SPColor->property("tag").toInt(), 1);
        EXPECT_EQ(ShortForm->ui->SPGly->property("tag").toInt(), 0);
        EXPECT_EQ(ShortForm->ui->SpeedButton6->parentWidget(), ShortForm->ui->Panel1);
        EXPECT_TRUE(ShortForm->ui->SpeedButton6->toolTip().isEmpty());
    });
    frmMain->Timer1Timer(frmMain->Timer1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(prompter->modalsShown.size(), 1u);
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_EQ(frmMain->ShortMode, 1);
}

TEST_F(CompactWindow, EnteringWithAnImageHeldGivesItUpAfterOneNotice)
{
    start();
    frmMain->show();
    const int before = imaging::LiveCount();
    QImage page(40, 60, QImage::Format_RGB32);
    page.fill(Qt::white);
    testing_support::HoldCopy(page, false, page.copy());
    // Two images are counted because HoldCopy is given the page and a separate copy of it.
    ASSERT_EQ(imaging::LiveCount(), before + 2);
    // BitBtn6 is disabled, the effect area opened and PrintImage shown beforehand, so that
    // entering has something to undo: the client height must fall from 416 to 328, BitBtn6 must
    // come back on and PrintImage must disappear.
    m()->BitBtn6->setEnabled(false);
    frmMain->EffectButtonClick(m()->EffectButton);
    ASSERT_EQ(frmMain->ClientHeight(), 416);
    PrintImage->show();
    prompter->messages.clear();

    enter([&](TShortForm* f) {
        EXPECT_EQ(prompter->messageTexts(), QStringList{"現在のｲﾒｰｼﾞを破棄します"});
        EXPECT_EQ(prompter->messages[0].caption, "ミラボ　Ｖｅｒ3.83S");
        // Both images are already gone while the compact window is up, not just after it closes.
        EXPECT_EQ(imaging::LiveCount(), before);
        // Re-print and save have no image to work on: nothing happens.
        f->ui->SpeedButton2->click();
        f->ui->SpeedButton12->click();
        EXPECT_EQ(prompter->messages.size(), 1u);
        EXPECT_TRUE(prompter->fileRequests.empty());
    });
    EXPECT_EQ(frmMain->WorkImage, 0u);
    EXPECT_EQ(frmMain->ScanImage, 0u);
    EXPECT_EQ(frmMain->ClientHeight(), 328);
    EXPECT_EQ(m()->EffectButton->text(), "エフェクト　▼");
    EXPECT_FALSE(m()->BitBtn1->isEnabled());
    EXPECT_FALSE(m()->BitBtn5->isEnabled());
    EXPECT_FALSE(m()->BitBtn8->isEnabled());
    EXPECT_FALSE(m()->EffectButton->isEnabled());
    EXPECT_TRUE(m()->BitBtn6->isEnabled());
    EXPECT_FALSE(PrintImage->isVisible());
    EXPECT_FALSE(frmMain->isVisible());

    // With no image held, entering again shows nothing.
    frmMain->show();
    enter();
    // The messages are not cleared between the two entries, so a count still at 1 means that the
    // second entry added none.
    EXPECT_EQ(prompter->messages.size(), 1u);
}

// One press of a read size button: the mode set beforehand, the direction, and the label and main
// window values expected afterwards. Up means SpeedButton6, which raises the mode number, and down
// means SpeedButton7, which lowers it.
struct ReadStep {
    int fromMode;
    bool up;
    const char* label;
    int mode;
    float widthInch;
    float heightInch;
    int printWidth;   // at 100 %
    int printHeight;
};

TEST_F(CompactWindow, ReadSizeStepsWrapAroundAndTakeTheMarginOffEveryHeight)
{
    // The free size 21 × 28.7 cm in inches, as a float.
    const float freeW = static_cast<float>(21.0L / 2.54L);
    const float freeH = static_cast<float>(28.7L / 2.54L);
    // The modes run from 1 to 4 and wrap at both ends, so up from 4 gives 1 and down from 1 gives
    // 4. A print size is inches × 2.53 × percent cut to a whole number, with 100 taken off the
    // height first. For A4 the width is 8.27 × 2.53 × 100 = 2092.3, giving 2092, and the height is
    // 11.69 × 2.53 × 100 − 100 = 2857.6, giving 2857.
    const ReadStep cases[] = {
        {4, true, "葉書", 1, 3.94f, 5.83f, 996, 1374},
        {1, false, "自由", 4, freeW, freeH, 2091, 2758},
        {3, true, "自由", 4, freeW, freeH, 2091, 2758},
        {2, true, "Ａ４", 3, 8.27f, 11.69f, 2092, 2857},
        {3, false, "Ｂ５", 2, 7.17f, 10.12f, 1814, 2460},
        {1, true, "Ｂ５", 2, 7.17f, 10.12f, 1814, 2460},
    };
    start();
    for (const ReadStep& c : cases) {
        SCOPED_TRACE(c.label);
        frmMain->ReadSizeMode = c.fromMode;
        enter([&](TShortForm* f) {
            (c.up ? f->ui->SpeedButton6 : f->ui->SpeedButton7)->click();
            EXPECT_EQ(f->ui->SizeLabel->text(), QString::fromUtf8(c.label));
        });
        EXPECT_EQ(frmMain->ReadSizeMode, c.mode);
        EXPECT_EQ(frmMain->ReadWidthInch, c.widthInch);
        EXPECT_EQ(frmMain->ReadHeightInch, c.heightInch);
        EXPECT_EQ(frmMain->PrintWidth, c.printWidth);
        EXPECT_EQ(frmMain->PrintHeight, c.printHeight);
    }
    // The main window's label waits for the return.
    EXPECT_EQ(m()->Paper_Label->text(), "Ａ４");
}

// One press of a zoom button. Up means SpeedButton8, which lowers the mode number, the opposite of
// the read size buttons; down means SpeedButton9, which raises it.
struct ZoomStep {
    int fromMode;
    bool up;
    const char* label;
    int mode;
    double percent;
};

TEST_F(CompactWindow, ZoomStepsFollowTheNumberingAndWrapAround)
{
    // The steps go by mode number, not by percentage: mode 6 is 48% and mode 7 is 55%, so stepping
    // down from 6 makes the zoom larger. The ends wrap, with 8 going down to 1 and 1 going up to
    // 8, the free zoom.
    const ZoomStep cases[] = {
        {8, false, "210%", 1, 210}, {7, true, "48%", 6, 48}, {6, false, "55%", 7, 55},
        {4, true, "115%", 3, 115},  {4, false, "87%", 5, 87}, {1, true, "自cm", 8, 120},
        {7, false, "自cm", 8, 120},
    };
    start();
    ui::setText(FSizeDialog->ui->Edit1, "120");
    ui::setText(FSizeDialog->ui->Edit2, "80");
    for (const ZoomStep& c : cases) {
        SCOPED_TRACE(c.label);
        frmMain->ZoomMode = c.fromMode;
        // Reset for each case, so that the 80 from Edit2 can be told from a value left by an
        // earlier free zoom.
        frmMain->ZoomHPct = 100;
        enter([&](TShortForm* f) {
            (c.up ? f->ui->SpeedButton8 : f->ui->SpeedButton9)->click();
            EXPECT_EQ(f->ui->ExchengeLabel->text(), QString::fromUtf8(c.label));
            EXPECT_FALSE(f->ui->SpeedButton10->isVisible());
            EXPECT_FALSE(f->ui->Label2->isEnabled());
        });
        EXPECT_EQ(frmMain->ZoomMode, c.mode);
        EXPECT_EQ(frmMain->ZoomVPct, c.percent);
        // Only the free zoom touches the horizontal percentage and shows the two boxes.
        EXPECT_EQ(frmMain->ZoomHPct, c.mode == 8 ? 80 : 100);
        // isHidden is asked rather than isVisible because the main window itself is not shown in
        // compact mode, which would make isVisible false for its children whatever their own
        // state.
        EXPECT_EQ(m()->CheckBox2->isHidden(), c.mode != 8);
        // A4 at the new zoom, the centimetre taken off the height.
        EXPECT_EQ(frmMain->PrintWidth, static_cast<int>(8.27f * 2.53L * c.percent));
        EXPECT_EQ(frmMain->PrintHeight, static_cast<int>(11.69f * 2.53L * c.percent - 100));
    }
    EXPECT_TRUE(m()->CheckBox2->isChecked());
    EXPECT_FALSE(m()->CheckBox1->isChecked());
}

// Stepping up from mode 1 reaches the free zoom, which reads its percentage from Edit1. The mode,
// the label and CheckBox2 have changed by the time the empty text is refused, but the percentage
// and the print size have not, so those keep their earlier values.
TEST_F(CompactWindow, AFreeZoomWithoutNumbersStopsTheStepWithTheConversionMessage)
{
    start();
    ui::setText(FSizeDialog->ui->Edit1, "");
    frmMain->ZoomMode = 1;
    frmMain->ZoomVPct = 210;
    prompter->messages.clear();
    enter([&](TShortForm* f) {
        f->ui->SpeedButton8->click();
        EXPECT_EQ(prompter->messageTexts(), QStringList{"'' は浮動小数点数ではありません"});
        EXPECT_EQ(f->ui->ExchengeLabel->text(), "自cm");
    });
    EXPECT_EQ(frmMain->ZoomMode, 8);
    EXPECT_EQ(frmMain->ZoomVPct, 210);
    // This is the A4 width at 100% from the start; assigning ZoomVPct by hand did not recompute
    // it, and 210% would have given 4393.
    EXPECT_EQ(frmMain->PrintWidth, 2092);  // not recomputed
    EXPECT_TRUE(m()->CheckBox2->isChecked());
    EXPECT_FALSE(m()->CheckBox2->isHidden());
}

TEST_F(CompactWindow, TheMarginButtonShowsOnlyAtTheSameSizeAndTogglesTheChoice)
{
    start();
    enter([&](TShortForm* f) {
        EXPECT_TRUE(f->ui->SpeedButton10->isVisible());
        EXPECT_TRUE(f->ui->Label4->isVisible());
        EXPECT_TRUE(f->ui->Label2->isEnabled());
        EXPECT_EQ(f->ui->Label4->text(), "考慮");
        f->ui->SpeedButton10->click();
        EXPECT_FALSE(frmMain->MarginAware);
        EXPECT_EQ(f->ui->Label4->text(), "無視");
        f->ui->SpeedButton10->click();
        EXPECT_TRUE(frmMain->MarginAware);
        EXPECT_EQ(f->ui->Label4->text(), "考慮");
        // The third press leaves the choice at 無視, which differs from the text at the start, so
        // the checks below can tell a kept text from one that was reset.
        f->ui->SpeedButton10->click();
        // Away from 100 % and back: the text is left as it was.
        f->ui->SpeedButton9->click();
        EXPECT_FALSE(f->ui->SpeedButton10->isVisible());
        EXPECT_FALSE(f->ui->Label4->isVisible());
        f->ui->SpeedButton8->click();
        EXPECT_TRUE(f->ui->Label4->isVisible());
        EXPECT_EQ(f->ui->Label4->text(), "無視");
        f->ui->SpeedButton1->click();
    });
    EXPECT_EQ(m()->Label25->text(), "無視(実寸)");
    EXPECT_FALSE(m()->Label25->isHidden());
    EXPECT_TRUE(m()->Label1->isEnabled());
}

TEST_F(CompactWindow, ReturningWithAFixedZoomShowsItsFullLabelAndTheMainWindow)
{
    start();
    frmMain->ReadSizeMode = 3;
    enter([&](TShortForm* f) {
        f->ui->SpeedButton6->click();   // A4 → free
        f->ui->SpeedButton8->click();   // 100% → 115%
        f->ui->SpeedButton8->click();   // → 180%
        f->ui->SpeedButton8->click();   // → 210%
        f->ui->SpeedButton1->click();
        // The windows change places within the click itself, while the script is still running.
        EXPECT_FALSE(f->isVisible());
        EXPECT_TRUE(frmMain->isVisible());
    });
    EXPECT_EQ(frmMain->ShortMode, 0);
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(m()->Paper_Label->text(), "自由");
    EXPECT_EQ(m()->ZoomPress_Label->text(), "210% (葉書ｻｲｽﾞ → A4ｻｲｽﾞ)");
    EXPECT_EQ(m()->Label21->text(), "縦横比を保持する");
    EXPECT_EQ(m()->Label25->text(), "考慮(約3％縮小)");
    // The text of Label25 is brought up to date even though the label stays hidden away from 100%.
    EXPECT_TRUE(m()->Label25->isHidden());
    EXPECT_FALSE(m()->Label1->isEnabled());
    EXPECT_EQ(prompter->quitCalls, 0);
}

TEST_F(CompactWindow, ReturningWithAFreeZoomChoosesTheCentimetreForm)
{
    // Free zoom in percent (field 18 = 0 keeps CheckBox1 ticked).
    writeSettings(Settings({{7, "8"}, {8, "120"}, {9, "80"}, {22, "120"}, {23, "80"}}));
    start();
    ASSERT_TRUE(m()->CheckBox1->isChecked());
    enter([&](TShortForm* f) {
        EXPECT_EQ(f->ui->ExchengeLabel->text(), "自cm");
        f->ui->SpeedButton1->click();
    });
    EXPECT_TRUE(m()->CheckBox2->isChecked());
    EXPECT_FALSE(m()->CheckBox1->isChecked());
    EXPECT_EQ(m()->ZoomPress_Label->text(), "21.00 Cm X 18.50 Cm");
    // The expected text is taken from the options dialog's own label, and the comparison is made
    // only if that label is found.
    if (const auto* aspect = OptionDialog->findChild<QLabel*>(QStringLiteral("Label19"))) {
        EXPECT_EQ(m()->Label21->text(), aspect->text());
    }
    EXPECT_TRUE(m()->Label25->isHidden());
    EXPECT_TRUE(frmMain->isVisible());
}

TEST_F(CompactWindow, TheEndButtonAndTheCloseCommandEndTheProgramInCompactMode)
{
    for (const bool byCloseCommand : {false, true}) {
        SCOPED_TRACE(byCloseCommand ? "close command" : "end button");
        // Each round has to start from the defaults. With the first round's file left in place,
        // the second would begin at 115% in mode 3, and one step up would save mode 2 instead of
        // the expected 3.
        QFile::remove(startDir() + "/ミラボ.ini");
        start();
        prompter->quitCalls = 0;
        enter([&](TShortForm* f) {
            f->ui->SpeedButton8->click();  // 100% → 115%, saved as well
            if (byCloseCommand)
                f->close();
            else
                f->ui->SpeedButton3->click();
            EXPECT_FALSE(f->isVisible());
            EXPECT_EQ(prompter->quitCalls, 1);
            EXPECT_EQ(prompter->lastQuitStatus, 0);
        });
        const QStringList fields = WrittenFields(writtenSettings());
        // ASSERT rather than EXPECT, since indexing a shorter list below would run past its end.
        ASSERT_EQ(fields.size(), 24);
        EXPECT_EQ(fields[15], "1");  // ShortMode
        EXPECT_EQ(fields[6], "3");   // ZoomMode
        // The windows of this round are destroyed before the next one calls start() again.
        app::DestroyLastingWindows();
    }
}

TEST_F(CompactWindow, EscapeDoesNotLeaveTheCompactWindow)
{
    start();
    enter([&](TShortForm* f) {
        // QDialog calls reject() when Escape is pressed, so calling it directly tests the same
        // path without a key event.
        f->reject();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(prompter->quitCalls, 0);
    });
}

TEST_F(CompactWindow, TheOtherButtonsRunTheMainWindowAndOptionsHandlers)
{
    start();
    enter([&](TShortForm* f) {
        // Options: shown modally, then the labels follow the copy state.
        prompter->modalScripts.push_back([](QDialog*) {
            // Only the state is changed here, so the new labels checked below show that the
            // compact window refreshes itself once the options dialog has returned.
            frmMain->ZoomMode = 2;
            frmMain->ReadSizeMode = 1;
        });
        f->ui->SpeedButton4->click();
        EXPECT_EQ(prompter->modalsShown.back(), OptionDialog);
        EXPECT_EQ(f->ui->ExchengeLabel->text(), "180%");
        EXPECT_EQ(f->ui->SizeLabel->text(), "葉書");
        EXPECT_FALSE(f->ui->SpeedButton10->isVisible());
        // Loading: the read size label follows the read size in force afterwards.
        frmMain->ReadSizeMode = 4;
        f->ui->SpeedButton11->click();
        EXPECT_EQ(f->ui->SizeLabel->text(), "自由");
        // 9 is outside the modes 1 to 4, and the label then keeps its previous text.
        frmMain->ReadSizeMode = 9;
        f->ui->SpeedButton11->click();
        EXPECT_EQ(f->ui->SizeLabel->text(), "自由");
        // Help opens the manual, which takes input although the compact window is modal.
        f->hide();
        // A change of modality takes effect only when the window is shown again, hence the hide
        // before it and the show after it.
        f->setWindowModality(Qt::ApplicationModal);
        f->show();
        ASSERT_EQ(QApplication::activeModalWidget(), f);
        f->ui->SpeedButton5->click();
        QTextBrowser* open = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "HelpViewer" && w->isVisible()) open = qobject_cast<QTextBrowser*>(w);
        ASSERT_NE(open, nullptr);
        QScrollBar* bar = open->verticalScrollBar();
        // Without a range to scroll, the click below could not move the bar and would prove
        // nothing.
        ASSERT_GT(bar->maximum(), 0);
        const int before = bar->value();
        // A click on the scroll bar's groove below its handle, through the window system,
        // which drops the input of a window that a modal one blocks.
        const QPoint groove = bar->mapTo(open, QPoint(bar->width() / 2, bar->height() - 2 * bar->width()));
        QTest::mouseClick(open->windowHandle(), Qt::LeftButton, {}, groove);
        EXPECT_GT(bar->value(), before);
        // It opens in the middle of the screen as from the main window, its caption and
        // close box on the screen, not with its client area at the corner.
        const QRect free = open->screen()->availableGeometry();
        const QPoint off = open->frameGeometry().center() - free.center();
        // Two pixels are allowed because QRect::center() rounds to whole pixels.
        EXPECT_LE(std::abs(off.x()), 2);
        EXPECT_LE(std::abs(off.y()), 2);
        EXPECT_TRUE(free.contains(open->frameGeometry()));
        // Escape closes it (a closed viewer is released).
        const QPointer<QTextBrowser> closing = open;
        QTest::keyClick(open->windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(!closing || !closing->isVisible());
        // Opened once more so that the checks after enter() can show that the manual outlives the
        // compact window.
        f->ui->SpeedButton5->click();
    });
    QTextBrowser* viewer = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "HelpViewer" && w->isVisible()) viewer = qobject_cast<QTextBrowser*>(w);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->toPlainText().contains("簡易表示"));
    viewer->close();
}

TEST_F(CompactWindow, ReturningEndsTheRealModalShowingAndLeavesTheMainWindowInUse)
{
    start();
    // The scripted prompter is kept so that it can be put back once the real showing is over.
    auto scripted = ui::setPrompter(ui::makeWidgetPrompter());
    bool pressed = false;
    QTimer press;
    press.setInterval(20);
    QObject::connect(&press, &QTimer::timeout, [&] {
        // The timer goes on firing every 20 ms, so `pressed` limits it to one click, made only
        // when the window is really visible.
        if (ShortForm && ShortForm->isVisible() && !pressed) {
            pressed = true;
            ShortForm->ui->SpeedButton1->click();
        }
    });
    // A window that stayed open would be ended here, and the test would fail.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (ShortForm) ShortForm->done(0);
    });
    guard.start(5000);
    press.start();
    // This call blocks in the modal event loop, so both timers have to be running before it.
    frmMain->N2Click(frmMain);
    press.stop();
    ui::setPrompter(std::move(scripted));
    EXPECT_TRUE(pressed);
    EXPECT_EQ(ShortForm, nullptr);
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(frmMain->ShortMode, 0);
}
