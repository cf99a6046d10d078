// The size and zoom dialog: the proportional print sizes, the standard sizes, the OK of
// each panel with its conversion errors, and the question that gives up a held image.
#include "forms/dialog_fixture.h"
#include "forms/form.h"
#include "forms/standard_sizes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace testing_support {
namespace {

using FSizeDialogTest = DialogTest;

// The table comes in two halves of 19: entry i is an item lying and entry i + 19 the same item
// standing, its two sizes swapped. Index 0 pairs with 19, and 18 with 37. A new size therefore
// needs an entry at the same place in both halves, and the counts here and the indexes the other
// tests pass to choose() move with it.
TEST(StandardSizeTable, ListsEachItemLyingThenStanding)
{
    ASSERT_EQ(ui::StandardSizeTable.size(), 38u);
    EXPECT_STREQ(ui::StandardSizeTable[0].text, "ビデオ表紙（横長）");
    EXPECT_STREQ(ui::StandardSizeTable[37].text, "切手（縦長）");
    for (std::size_t i = 0; i < 19; ++i) {
        const ui::StandardSize& lying = ui::StandardSizeTable[i];
        const ui::StandardSize& standing = ui::StandardSizeTable[i + 19];
        EXPECT_STREQ(lying.verticalCm, standing.horizontalCm) << i;
        EXPECT_STREQ(lying.horizontalCm, standing.verticalCm) << i;
    }
    // Both ends just outside 0 to 37 give a null pointer. A valid index gives the table's own
    // entry, not a copy, which is why addresses are compared.
    EXPECT_EQ(ui::FindStandardSize(-1), nullptr);
    EXPECT_EQ(ui::FindStandardSize(38), nullptr);
    EXPECT_EQ(ui::FindStandardSize(14), &ui::StandardSizeTable[14]);
}

// The title is only the text in the box and no entry of the list: 38 items are counted while the
// box reads something that none of them supplies.
TEST_F(FSizeDialogTest, ListHoldsTheStandardSizesUnderItsTitle)
{
    QComboBox* combo = fs()->ComboBox1;
    ASSERT_EQ(combo->count(), 38);
    for (int i = 0; i < combo->count(); ++i)
        EXPECT_EQ(combo->itemText(i), QString::fromUtf8(ui::StandardSizeTable[static_cast<std::size_t>(i)].text)) << i;
    EXPECT_EQ(combo->currentText(), "標準サイズ一覧");
}

// Chooses an entry of the list as the user does.
void choose(int index)
{
    // Qt emits activated() for a user's choice only, so setCurrentIndex() alone would leave a
    // handler of that signal unrun. The index is set first because a handler may read the current
    // entry as well as the argument.
    QComboBox* combo = FSizeDialog->ui->ComboBox1;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

TEST_F(FSizeDialogTest, VerticalSizeLeadsInTheReadAreaProportions)
{
    // RadioButton3 lets Edit9, the vertical size, lead and Edit10 follow; RadioButton4 turns this
    // round. An emptied leading field is no error: it leaves the following one as it was and shows
    // no message.
    FSizeDialog->show();
    ASSERT_TRUE(fs()->RadioButton3->isChecked());
    ASSERT_EQ(frmMain->ReadSizeMode, 3);
    fs()->Edit9->clear();
    QTest::keyClicks(fs()->Edit9, "12");
    EXPECT_EQ(fs()->Edit10->text(), "8.49");   // 12 × 8.27 ÷ 11.69
    fs()->Edit9->selectAll();
    QTest::keyClick(fs()->Edit9, Qt::Key_Delete);
    EXPECT_EQ(fs()->Edit9->text(), "");
    EXPECT_EQ(fs()->Edit10->text(), "8.49");

    // Led by the horizontal size: the vertical one follows, and the selection applies at once.
    ui::setText(fs()->Edit10, QStringLiteral("14.86"));
    // 14.86 × 11.69 ÷ 8.27 is 21.005, shown as 21.01. Going back, 21.01 × 8.27 ÷ 11.69 is 14.863,
    // so the rounding to two places does not make the sizes drift here.
    click(fs()->RadioButton4);
    EXPECT_FALSE(fs()->Edit9->isEnabled());
    EXPECT_TRUE(fs()->Edit10->isEnabled());
    EXPECT_EQ(fs()->Edit9->text(), "21.01");
    click(fs()->RadioButton3);
    EXPECT_EQ(fs()->Edit10->text(), "14.86");
    EXPECT_TRUE(prompter->messages.empty());
    FSizeDialog->hide();
}

TEST_F(FSizeDialogTest, NotNumbersAndAZeroReadSizeStopTheHandler)
{
    // The handler runs after each key. The "1" gives 8.27 ÷ 11.69 = 0.71, then "1x" fails to
    // convert and the result of the first key stays.
    FSizeDialog->show();
    fs()->Edit9->clear();
    QTest::keyClicks(fs()->Edit9, "1x");
    EXPECT_EQ(prompter->messageTexts(), QStringList{"'1x' は浮動小数点数ではありません"});
    EXPECT_EQ(fs()->Edit10->text(), "0.71");   // from the "1" before

    prompter->messages.clear();
    // With the vertical size leading, the read height is the divisor. A zero there is reported in
    // place of a division, and the following field keeps its text.
    frmMain->ReadHeightInch = 0;
    fs()->Edit9->clear();
    QTest::keyClicks(fs()->Edit9, "5");
    EXPECT_EQ(prompter->messageTexts(), QStringList{"読込サイズが 0 のため、比率を計算できません"});
    EXPECT_EQ(fs()->Edit10->text(), "0.71");

    prompter->messages.clear();
    // The height is put back so that only the width is zero: it is the divisor once the horizontal
    // size leads. The message comes from the click itself, without a key typed.
    frmMain->ReadHeightInch = 11.69f;
    frmMain->ReadWidthInch = 0;
    click(fs()->RadioButton4);   // follows from Edit10 at once
    EXPECT_EQ(prompter->messageTexts(), QStringList{"読込サイズが 0 のため、比率を計算できません"});
    EXPECT_EQ(fs()->Edit9->text(), "5");
    FSizeDialog->hide();
}

TEST_F(FSizeDialogTest, FreeProportionsCoupleNothing)
{
    FSizeDialog->show();
    // The keys are added to the texts already there, 21.00 and 18.50. Were the fields still
    // coupled, 21.005 in Edit9 would have turned Edit10 into 14.86.
    click(fs()->RadioButton2);
    EXPECT_TRUE(fs()->Edit9->isEnabled());
    EXPECT_TRUE(fs()->Edit10->isEnabled());
    QTest::keyClicks(fs()->Edit9, "5");
    EXPECT_EQ(fs()->Edit10->text(), "18.50");
    QTest::keyClicks(fs()->Edit10, "5");
    EXPECT_EQ(fs()->Edit9->text(), "21.005");
    FSizeDialog->hide();
}

TEST_F(FSizeDialogTest, StandardSizeFillsBothSizes)
{
    FSizeDialog->show();
    // Choosing an entry also selects RadioButton2, the free proportions. A standard size seldom
    // has the read area's ratio, and a coupled field would be recalculated from the other. Entries
    // 0 and 19 are the same item, so the two texts change places.
    choose(0);
    EXPECT_EQ(fs()->Edit9->text(), "5.00");
    EXPECT_EQ(fs()->Edit10->text(), "8.33");
    EXPECT_TRUE(fs()->RadioButton2->isChecked());
    EXPECT_TRUE(fs()->Edit9->isEnabled());
    EXPECT_TRUE(fs()->Edit10->isEnabled());
    choose(19);
    EXPECT_EQ(fs()->Edit9->text(), "8.33");
    EXPECT_EQ(fs()->Edit10->text(), "5.00");
    choose(14);
    EXPECT_EQ(fs()->Edit9->text(), "20.00");
    EXPECT_EQ(fs()->Edit10->text(), "28.00");
    FSizeDialog->hide();
}

TEST_F(FSizeDialogTest, TextTypedIntoTheListFreesTheProportionsOnly)
{
    FSizeDialog->show();
    ASSERT_TRUE(fs()->RadioButton3->isChecked());
    // Typed text is not looked up and not added to the list. It changes the proportion choice,
    // while both sizes stay as they were.
    QTest::keyClicks(fs()->ComboBox1->lineEdit(), "ab");
    EXPECT_TRUE(fs()->RadioButton2->isChecked());
    EXPECT_TRUE(fs()->Edit10->isEnabled());
    EXPECT_EQ(fs()->Edit9->text(), "21.00");
    EXPECT_EQ(fs()->Edit10->text(), "18.50");
    EXPECT_EQ(fs()->ComboBox1->count(), 38);

    // After an entry was chosen, typing again takes no entry either.
    choose(0);
    // The 7 differs from the 5.00 that entry 0 filled in, so a handler that applied the last
    // chosen entry again would be noticed.
    ui::setText(fs()->Edit9, QStringLiteral("7"));
    QTest::keyClicks(fs()->ComboBox1->lineEdit(), "x");
    EXPECT_EQ(fs()->Edit9->text(), "7");
    FSizeDialog->hide();
}

TEST_F(FSizeDialogTest, ShowingSetsTheFreeReadSizeAndTheAspectChoice)
{
    // Each of these is set to something the showing must either replace or leave alone. CheckBox3
    // contradicts the flag and has to give way to RadioButton1; RadioButton3 has to survive,
    // though text typed into the list would have moved the choice to RadioButton2.
    ui::setChecked(fs()->RadioButton3, true);
    frmMain->FreeHeightCm = 28.7;
    frmMain->FreeWidthCm = 21.0;
    frmMain->ZoomAspectFixed = false;
    ui::setChecked(fs()->CheckBox3, true);
    fs()->ComboBox1->setEditText(QStringLiteral("typed"));
    showModal(FSizeDialog, [] {
        EXPECT_EQ(fs()->Edit3->text(), "28.7");
        EXPECT_EQ(fs()->Edit4->text(), "21");
        EXPECT_EQ(fs()->ComboBox1->currentText(), "標準サイズ一覧");
        EXPECT_TRUE(fs()->RadioButton1->isChecked());
        EXPECT_TRUE(fs()->Edit2->isVisible());
        EXPECT_TRUE(fs()->Label8->isVisible());
    });
    // Showing the list's title is no change of the list.
    EXPECT_TRUE(fs()->RadioButton3->isChecked());
    // With the ratio kept, the horizontal percentage is hidden. Visibility is read inside the
    // script because isVisible() is false for every child once the dialog is closed.
    frmMain->ZoomAspectFixed = true;
    showModal(FSizeDialog, [] {
        EXPECT_TRUE(fs()->CheckBox3->isChecked());
        EXPECT_FALSE(fs()->Edit2->isVisible());
        EXPECT_FALSE(fs()->Label10->isVisible());
    });
}

TEST_F(FSizeDialogTest, FreeReadSizeOk)
{
    fs()->Panel1->show();
    fs()->Panel2->hide();
    fs()->Panel3->hide();
    const int result = showModal(FSizeDialog, [] {
        ui::setText(fs()->Edit3, QStringLiteral("29.70"));
        ui::setText(fs()->Edit4, QStringLiteral("21"));
        click(fs()->Button1);
    });
    // The label takes the text as typed, "29.70", while the state holds the number. The next
    // showing writes the field from the number, hence "29.7".
    EXPECT_EQ(result, ui::mrOk);
    EXPECT_TRUE(prompter->questions.empty());
    EXPECT_EQ(frmMain->FreeHeightCm, 29.7);
    EXPECT_EQ(frmMain->FreeWidthCm, 21);
    EXPECT_EQ(od()->Paper_Label->text(), "29.70cm X 21cm");
    EXPECT_FALSE(od()->EvenCheckBox3->isChecked());
    showModal(FSizeDialog, [] { EXPECT_EQ(fs()->Edit3->text(), "29.7"); });
}

TEST_F(FSizeDialogTest, FreeReadSizeThroughTheOptionsDialog)
{
    int sizeResult = -1;
    showModal(OptionDialog, [&] {
        // The inner script must be queued before the click on FreeSizeButton, since that click
        // opens the size dialog and returns only after it has closed.
        nextModal([&] {
            ui::setText(fs()->Edit3, QStringLiteral("10"));
            ui::setText(fs()->Edit4, QStringLiteral("15"));
            click(fs()->Button1);
            sizeResult = FSizeDialog->result();
        });
        click(od()->FreeSizeButton);
        EXPECT_EQ(od()->Paper_Label->text(), "10cm X 15cm");
        click(od()->Button1);
    });
    EXPECT_EQ(sizeResult, ui::mrOk);
    // Edit3 is the height and Edit4 the width, and the label names the height first. The print
    // size keeps the ratio: 1494 ÷ 996 is 1.5, as is 15 ÷ 10.
    EXPECT_EQ(frmMain->ReadSizeMode, 4);
    EXPECT_FLOAT_EQ(frmMain->ReadWidthInch, static_cast<float>(15 * 0.3937007874015748));
    EXPECT_FLOAT_EQ(frmMain->ReadHeightInch, static_cast<float>(10 * 0.3937007874015748));
    EXPECT_EQ(frmMain->PrintWidth, 1494);
    EXPECT_EQ(frmMain->PrintHeight, 996);   // no centimetre taken off a free size
    EXPECT_EQ(mw()->Paper_Label->text(), "10cm X 15cm");
}

TEST_F(FSizeDialogTest, FreeReadSizeGivesUpAHeldImageOnce)
{
    holdImage();
    // The handle is kept apart because giving up the image sets WorkImage to 0; Live() can then
    // still be asked about the old one.
    const ImgHandle work = frmMain->WorkImage;
    mw()->EffectButton->click();
    ASSERT_EQ(frmMain->ClientHeight(), 416);
    fs()->Panel1->show();

    // Declined: nothing changes.
    prompter->answers.push_back(false);
    // The queued false answers the first question only. The second showing finds no queued answer
    // and its question counts as accepted. It types 12 again because every showing rewrites Edit3
    // from the state.
    EXPECT_EQ(showModal(FSizeDialog, [] {
                  ui::setText(fs()->Edit3, QStringLiteral("12"));
                  click(fs()->Button1);
              }),
              ui::mrCancel);
    EXPECT_EQ(frmMain->FreeHeightCm, 28.7);
    EXPECT_TRUE(mw()->BitBtn8->isEnabled());
    EXPECT_TRUE(Live(work));

    EXPECT_EQ(showModal(FSizeDialog, [] {
                  ui::setText(fs()->Edit3, QStringLiteral("12"));
                  click(fs()->Button1);
              }),
              ui::mrOk);
    ASSERT_EQ(prompter->questions.size(), 2u);
    EXPECT_EQ(prompter->questions[1].text, "現在のｲﾒｰｼﾞを破棄しますか?");
    EXPECT_EQ(prompter->questions[1].caption, "読込ｻｲｽﾞ変更ﾀﾞｲｱﾛｸﾞが開きました");
    EXPECT_EQ(frmMain->FreeHeightCm, 12);
    // Giving up the image also folds the effect panel, from 416 back to 328, and disables the
    // buttons that need an image.
    EXPECT_EQ(frmMain->ClientHeight(), 328);
    EXPECT_EQ(mw()->EffectButton->text(), "エフェクト　▼");
    EXPECT_FALSE(mw()->EffectButton->isEnabled());
    EXPECT_FALSE(mw()->BitBtn8->isEnabled());
    EXPECT_FALSE(mw()->BitBtn5->isEnabled());
    EXPECT_TRUE(mw()->BitBtn6->isEnabled());
    EXPECT_FALSE(Live(work));
    EXPECT_EQ(frmMain->WorkImage, 0u);

    // Nothing is held any more: the next OK asks nothing and folds nothing.
    EXPECT_EQ(showModal(FSizeDialog, [] { click(fs()->Button1); }), ui::mrOk);
    EXPECT_EQ(prompter->questions.size(), 2u);
    // EffectButtonClick toggles the panel, so folding once more without a check would have opened
    // it to 416.
    EXPECT_EQ(frmMain->ClientHeight(), 328);
}

TEST_F(FSizeDialogTest, FreeZoomOkStopsAtAnEmptyHorizontalPercentage)
{
    fs()->Panel2->show();
    frmMain->ZoomAspectFixed = true;   // the showing selects CheckBox3 from it
    ui::setChecked(od()->NoZoom, true);
    const int result = showModal(FSizeDialog, [] {
        ui::setText(fs()->Edit1, QStringLiteral("150"));
        ui::setText(fs()->Edit2, QString());
        click(fs()->Button3);
        EXPECT_TRUE(FSizeDialog->isVisible());
    });
    // The OK works in steps and stops at the first text that fails. The vertical 150 is stored and
    // NoZoom unticked before Edit2 is converted; the horizontal 100 and CheckBox4 are not reached.
    // No result is set, so it stays 0 and the dialog stays open.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(prompter->messageTexts(), QStringList{"'' は浮動小数点数ではありません"});
    EXPECT_TRUE(frmMain->ZoomAspectFixed);
    EXPECT_EQ(frmMain->ZoomVPct, 150);
    EXPECT_EQ(frmMain->ZoomHPct, 100);
    EXPECT_FALSE(od()->NoZoom->isChecked());
    EXPECT_FALSE(od()->CheckBox4->isChecked());
}

TEST_F(FSizeDialogTest, FreeZoomOkTicksTheFreeZoomBox)
{
    ui::setChecked(od()->CheckBox4, true);   // its handler runs again all the same
    // Ticking a ticked box emits no toggle, so the label is emptied to show that the handler ran:
    // only it can bring the text back.
    od()->Label19->clear();
    showModal(FSizeDialog, [] {
        ui::setChecked(fs()->RadioButton1, true);
        ui::setText(fs()->Edit1, QStringLiteral("120"));
        ui::setText(fs()->Edit2, QStringLiteral("80.5"));
        click(fs()->Button3);
    });
    EXPECT_EQ(FSizeDialog->result(), ui::mrOk);
    EXPECT_FALSE(frmMain->ZoomAspectFixed);
    EXPECT_EQ(frmMain->ZoomVPct, 120);
    EXPECT_EQ(frmMain->ZoomHPct, 80.5);
    EXPECT_TRUE(od()->CheckBox4->isChecked());
    EXPECT_EQ(od()->Label19->text(), "%で指定:自由 , Cmで指定:保存");
    EXPECT_EQ(od()->ZoomPress_Label->text(), "設定されている自由値");
}

TEST_F(FSizeDialogTest, FreePrintSizeOkDecidesTheAspectFlag)
{
    fs()->Panel3->show();
    showModal(FSizeDialog, [] {
        choose(3);
        click(fs()->Button5);
    });
    EXPECT_EQ(FSizeDialog->result(), ui::mrOk);
    // The entry chosen from the list selected the free proportions, and this OK turns that into a
    // false flag.
    EXPECT_FALSE(frmMain->ZoomAspectFixed);
    EXPECT_FALSE(od()->NoZoom->isChecked());
    EXPECT_TRUE(od()->CheckBox4->isChecked());
    EXPECT_EQ(od()->Label19->text(), "%で指定:自由 , Cmで指定:自由");
    EXPECT_EQ(fs()->Edit9->text(), "2.50");

    showModal(FSizeDialog, [] {
        click(fs()->RadioButton4);
        click(fs()->Button5);
    });
    // RadioButton4 keeps the proportions, so the flag turns true. The label still calls the
    // percentages free, as this showing began with the flag false and selected RadioButton1.
    EXPECT_TRUE(frmMain->ZoomAspectFixed);
    EXPECT_EQ(od()->Label19->text(), "%で指定:自由 , Cmで指定:保存");
    // The next showing takes the shared flag: the percentages keep their ratio too.
    showModal(FSizeDialog, [] { EXPECT_TRUE(fs()->CheckBox3->isChecked()); });
}

TEST_F(FSizeDialogTest, CancelKeepsTypedTexts)
{
    // Copying through the base type takes just the state out of the main window, as values to
    // compare with after the cancel.
    const app::CopyState before = *frmMain;
    const QString paper = od()->Paper_Label->text();
    const int result = showModal(FSizeDialog, [] {
        ui::setText(fs()->Edit1, QStringLiteral("77"));
        ui::setText(fs()->Edit3, QStringLiteral("50"));
        click(fs()->Button4);
    });
    EXPECT_EQ(result, ui::mrCancel);
    EXPECT_EQ(frmMain->ZoomVPct, before.ZoomVPct);
    EXPECT_EQ(frmMain->FreeHeightCm, before.FreeHeightCm);
    EXPECT_EQ(od()->Paper_Label->text(), paper);
    showModal(FSizeDialog, [] {
        // Cancel does not restore the fields. Edit1 keeps the 77 for the next showing, though
        // ZoomVPct never received it.
        EXPECT_EQ(fs()->Edit1->text(), "77");
        EXPECT_EQ(fs()->Edit3->text(), "28.7");   // rewritten by every showing
    });
    EXPECT_EQ(showModal(FSizeDialog, [] { click(fs()->Button6); }), ui::mrCancel);
    EXPECT_EQ(showModal(FSizeDialog, [] { FSizeDialog->close(); }), ui::mrCancel);
}

}  // namespace
}  // namespace testing_support
