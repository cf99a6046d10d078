// The options dialog: opening, the boxes and their summary texts, applying, the question
// that gives up a held image and the conversion errors.
#include "forms/dialog_fixture.h"
#include "forms/form.h"
#include "logic/convert.h"

#include <QCheckBox>
#include <vector>

namespace testing_support {
namespace {

using OptionDialogTest = DialogTest;

QString expectedIntError(const char* text)
{
    return QStringLiteral("'%1' は整数ではありません").arg(QString::fromUtf8(text));
}

// Gives the main window a known state and shows the dialog without touching it, so what the boxes
// and labels say afterwards comes from the showing alone. Read size mode 1 has to tick the
// postcard box and zoom mode 6 the 48 % box.
TEST_F(OptionDialogTest, OpeningShowsTheCopyState)
{
    frmMain->BW_Dpi = 150;
    frmMain->Color_Dpi = 96;
    frmMain->Harf_Dpi = 200;
    frmMain->ColorQualityHigh = false;
    frmMain->ReadSizeMode = 1;
    frmMain->ZoomMode = 6;
    frmMain->NoLogo = false;
    frmMain->ShowOnScan = true;
    frmMain->FreeAspectView = true;
    frmMain->MarginAware = false;
    mw()->Label21->setText(QStringLiteral("縦横比を保持しない"));
    // Left over from an earlier showing: unticked again at the next one.
    ui::setChecked(od()->ZoomCheckBox1, true);
    ui::setChecked(od()->EvenCheckBox3, true);

    EXPECT_EQ(showModal(OptionDialog, [] {}), 0);

    EXPECT_EQ(od()->DPI1_Edit->text(), "150");
    EXPECT_EQ(od()->DPI2_Edit->text(), "96");
    EXPECT_EQ(od()->DPI3_Edit->text(), "200");
    EXPECT_EQ(od()->BW_Label->text(), "150");
    EXPECT_EQ(od()->Color_Label->text(), "96");
    EXPECT_EQ(od()->Harf_Label->text(), "200");
    EXPECT_TRUE(od()->RadioButton3->isChecked());
    EXPECT_EQ(od()->Label21->text(), "ドラフト");
    EXPECT_TRUE(od()->EvenCheckBox1->isChecked());
    EXPECT_FALSE(od()->EvenCheckBox3->isChecked());
    EXPECT_EQ(od()->Paper_Label->text(), "葉書");
    EXPECT_TRUE(od()->PressCheckBox2->isChecked());
    EXPECT_FALSE(od()->ZoomCheckBox1->isChecked());
    EXPECT_EQ(od()->ZoomPress_Label->text(), "48%  (A4ｻｲｽﾞ → 葉書ｻｲｽﾞ)");
    // The aspect text is the main window's, whatever the click handlers wrote.
    EXPECT_EQ(od()->Label19->text(), "縦横比を保持しない");
    EXPECT_FALSE(od()->NoRogoCheckBox1->isChecked());
    EXPECT_TRUE(od()->CheckBox1->isChecked());
    EXPECT_TRUE(od()->CheckBox2->isChecked());
    EXPECT_FALSE(od()->CheckBox3->isChecked());
    // The read-size and zoom page is the one shown first.
    EXPECT_EQ(od()->PageControl1->currentWidget(), od()->TabSheet3);
}

// Read size mode 4 has no box of its own: an empty size group stands for the free size. Zoom mode
// 8 does have one, CheckBox4. The captions for both are taken from the main window's labels.
TEST_F(OptionDialogTest, OpeningWithTheFreeSizesCopiesTheMainWindowTexts)
{
    frmMain->ReadSizeMode = 4;
    frmMain->ZoomMode = 8;
    mw()->Paper_Label->setText(QStringLiteral("28.7cm X 21cm"));
    mw()->ZoomPress_Label->setText(QStringLiteral("120 % X 80 %"));
    mw()->Label21->setText(QStringLiteral("%で指定:自由 , Cmで指定:保存"));
    showModal(OptionDialog, [] {});
    EXPECT_FALSE(od()->EvenCheckBox1->isChecked() || od()->EvenCheckBox2->isChecked() ||
                 od()->EvenCheckBox3->isChecked());
    EXPECT_EQ(od()->Paper_Label->text(), "28.7cm X 21cm");
    EXPECT_TRUE(od()->CheckBox4->isChecked());
    EXPECT_EQ(od()->ZoomPress_Label->text(), "120 % X 80 %");
    EXPECT_EQ(od()->Label19->text(), "%で指定:自由 , Cmで指定:保存");
}

// Boxes ticked through the keyboard (no press handler): the best rank wins.
TEST_F(OptionDialogTest, BestRankedBoxWins)
{
    struct Rank {
        QCheckBox* box;
        int mode;
        double percent;
    };
    // Listed from the highest rank down. The order is neither that of the modes nor that of the
    // percentages: with 180 % and 210 % both ticked, 180 % wins and the mode becomes 2.
    const std::vector<Rank> zooms{
        {od()->ZoomCheckBox1, 2, 180}, {od()->ZoomCheckBox2, 1, 210}, {od()->ZoomCheckBox3, 3, 115},
        {od()->PressCheckBox1, 7, 55}, {od()->PressCheckBox2, 6, 48}, {od()->PressCheckBox3, 5, 87},
        {od()->NoZoom, 4, 100}};
    const std::vector<Rank> sizes{
        {od()->EvenCheckBox3, 3, 0}, {od()->EvenCheckBox2, 2, 0}, {od()->EvenCheckBox1, 1, 0}};
    // Width and height by read size mode; row 0 only fills the place of a mode that does not occur
    // here. They are floats because the comparison is exact, and the double 3.94 is not the same
    // number as 3.94f.
    const float inches[4][2] = {{0, 0}, {3.94f, 5.83f}, {7.17f, 10.12f}, {8.27f, 11.69f}};

    for (std::size_t first = 0; first < zooms.size(); ++first) {
        SCOPED_TRACE(zooms[first].box->objectName().toStdString());
        // Ticks one box and those ranked below it. With first = 2 the 180 % and 210 % boxes are
        // off, the rest are on, and mode 3 with 115 % is expected.
        for (std::size_t i = 0; i < zooms.size(); ++i) ui::setChecked(zooms[i].box, i >= first);
        const std::size_t size = first % sizes.size();
        for (std::size_t i = 0; i < sizes.size(); ++i) ui::setChecked(sizes[i].box, i >= size);
        // A marker that has to survive, because a fixed zoom writes ZoomVPct alone.
        frmMain->ZoomHPct = 33;

        // Called directly, without a showing, because opening the dialog would set the boxes again
        // from the main window's modes.
        OptionDialog->Button1Click(od()->Button1);

        EXPECT_EQ(frmMain->ZoomMode, zooms[first].mode);
        EXPECT_EQ(frmMain->ZoomVPct, zooms[first].percent);
        EXPECT_EQ(frmMain->ZoomHPct, 33);
        EXPECT_EQ(frmMain->ReadSizeMode, sizes[size].mode);
        EXPECT_EQ(frmMain->ReadWidthInch, inches[sizes[size].mode][0]);
        EXPECT_EQ(frmMain->ReadHeightInch, inches[sizes[size].mode][1]);
        EXPECT_EQ(OptionDialog->result(), ui::mrOk);
    }
}

// A box changed from code runs its click handler but no press handler, so the others in its group
// stay as they are. The 48 % box decides the mode; NoZoom, unticked after it, writes the caption,
// and the main window takes that caption as it stands.
TEST_F(OptionDialogTest, ApplyingCopiesTheSummaryAndDerivesThePrintSize)
{
    showModal(OptionDialog, [] {
        ui::setChecked(od()->RadioButton3, true);
        QTest::keyClick(od()->DPI1_Edit, Qt::Key_Backspace);
        ui::setChecked(od()->CheckBox3, false);
        ui::setChecked(od()->PressCheckBox2, true);
        ui::setChecked(od()->NoZoom, false);
        ui::setChecked(od()->NoRogoCheckBox1, false);
        click(od()->Button1);
    });
    EXPECT_EQ(OptionDialog->result(), ui::mrOk);
    EXPECT_EQ(frmMain->BW_Dpi, 30);
    EXPECT_FALSE(frmMain->ColorQualityHigh);
    EXPECT_FALSE(frmMain->NoLogo);
    EXPECT_FALSE(frmMain->MarginAware);
    // 8.27 x 2.53 x 48 = 1004.3, cut to 1004: the size follows the zoom mode, not the caption,
    // which says 100 %.
    EXPECT_EQ(frmMain->PrintWidth, 1004);
    EXPECT_EQ(frmMain->PrintHeight, 1319);
    EXPECT_EQ(mw()->BW_Label->text(), "30");
    EXPECT_EQ(mw()->Label19->text(), "ドラフト");
    EXPECT_EQ(mw()->Label21->text(), "縦横比を保持する");
    EXPECT_EQ(mw()->Paper_Label->text(), "Ａ４");
    EXPECT_EQ(mw()->ZoomPress_Label->text(), "100% (等倍)");  // the box unticked last
    EXPECT_EQ(mw()->Label25->text(), "無視(実寸)");
    EXPECT_TRUE(mw()->CheckBox1->isHidden());
}

// The margin controls of the main window belong to the same-size print only.
TEST_F(OptionDialogTest, MarginTextShownOnlyForTheSameSize)
{
    // The field shown stands for two things, Label1 being enabled and Label25 being visible. The
    // text is expected in Label25 even while it is hidden.
    struct Case {
        QCheckBox* box;
        bool margin;
        bool shown;
        const char* text;
    };
    const Case cases[] = {{od()->NoZoom, true, true, "考慮(約3％縮小)"},
                          {od()->NoZoom, false, true, "無視(実寸)"},
                          {od()->ZoomCheckBox1, true, false, "考慮(約3％縮小)"},
                          {od()->PressCheckBox3, false, false, "無視(実寸)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        showModal(OptionDialog, [&] {
            // The showing ticks the box of the zoom applied last, so the group is emptied before
            // the box under test is ticked. Otherwise, in the last case, the 180 % box left from
            // the case before would outrank the 87 % one.
            for (QCheckBox* b : {od()->ZoomCheckBox1, od()->ZoomCheckBox2, od()->ZoomCheckBox3,
                                 od()->PressCheckBox1, od()->PressCheckBox2, od()->PressCheckBox3,
                                 od()->NoZoom})
                ui::setChecked(b, false);
            ui::setChecked(c.box, true);
            ui::setChecked(od()->CheckBox3, c.margin);
            click(od()->Button1);
        });
        EXPECT_EQ(mw()->Label1->isEnabled(), c.shown);
        EXPECT_EQ(mw()->Label25->isHidden(), !c.shown);
        EXPECT_EQ(mw()->Label25->text(), c.text);
    }
}

// A right press runs the press handler but does not toggle the box, which lets the test see the
// unticking of the others alone. The pressed box keeps the state it had.
TEST_F(OptionDialogTest, RightPressUnticksTheOthersAndLeavesThePressedBox)
{
    OptionDialog->show();
    ui::setChecked(od()->ZoomCheckBox1, true);
    ui::setChecked(od()->CheckBox4, true);
    ASSERT_TRUE(od()->NoZoom->isChecked());
    click(od()->NoZoom, Qt::RightButton);
    EXPECT_TRUE(od()->NoZoom->isChecked());
    EXPECT_FALSE(od()->ZoomCheckBox1->isChecked());
    EXPECT_FALSE(od()->CheckBox4->isChecked());
    // The last box unticked wrote the summary.
    EXPECT_EQ(od()->ZoomPress_Label->text(), "設定されている自由値");

    ui::setChecked(od()->EvenCheckBox1, true);
    // The pressed box had no tick and gets none, so the group ends up empty. EvenCheckBox3, still
    // ticked for A4, is unticked last and leaves its caption.
    click(od()->EvenCheckBox2, Qt::RightButton);
    EXPECT_FALSE(od()->EvenCheckBox1->isChecked());
    EXPECT_FALSE(od()->EvenCheckBox2->isChecked());
    EXPECT_FALSE(od()->EvenCheckBox3->isChecked());
    EXPECT_EQ(od()->Paper_Label->text(), "Ａ４");
    OptionDialog->hide();
}

// A press unticks the other zoom boxes in the group's order, each ticked one running its
// click handler, so with several ticked (through the keyboard) the last one unticked
// writes the summary. The 210 % box alone unticks the same-size box before the
// reductions: a press leaves the reduction's caption where any other box leaves the
// same size's.
TEST_F(OptionDialogTest, PressOfThe210BoxUnticksTheSameSizeBeforeTheReductions)
{
    OptionDialog->show();
    const struct {
        QCheckBox* pressed;
        const char* summary;
    } cases[] = {{od()->ZoomCheckBox2, "55%  (B5ｻｲｽﾞ → 葉書ｻｲｽﾞ)"},
                 {od()->ZoomCheckBox1, "100% (等倍)"},
                 {od()->ZoomCheckBox3, "100% (等倍)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed->objectName().toStdString());
        // CheckBox4 writes a caption of its own when unticked, so it is cleared before the two
        // boxes whose order is compared are ticked.
        ui::setChecked(od()->CheckBox4, false);
        ui::setChecked(od()->NoZoom, true);
        ui::setChecked(od()->PressCheckBox1, true);
        // The right button leaves the pressed box unticked, so its own caption does not cover the
        // one left by the unticking.
        click(c.pressed, Qt::RightButton);
        EXPECT_FALSE(od()->NoZoom->isChecked());
        EXPECT_FALSE(od()->PressCheckBox1->isChecked());
        EXPECT_EQ(od()->ZoomPress_Label->text(), QString::fromUtf8(c.summary));
    }
    OptionDialog->hide();
}

// The press unticks the other boxes, and the release then toggles the clicked one, whose handler
// writes the caption last. In the reverse order the caption of an unticked neighbour would remain.
TEST_F(OptionDialogTest, LeftClickLeavesOnlyTheClickedBoxToggled)
{
    OptionDialog->show();
    ui::setChecked(od()->ZoomCheckBox1, true);
    click(od()->PressCheckBox2);
    for (QCheckBox* b : {od()->ZoomCheckBox1, od()->ZoomCheckBox2, od()->ZoomCheckBox3, od()->PressCheckBox1,
                         od()->PressCheckBox3, od()->NoZoom, od()->CheckBox4})
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_TRUE(od()->PressCheckBox2->isChecked());
    EXPECT_EQ(od()->ZoomPress_Label->text(), "48%  (A4ｻｲｽﾞ → 葉書ｻｲｽﾞ)");
    EXPECT_EQ(od()->Label19->text(), "縦横比を保持する");

    // Clicking the ticked box empties the group; the summary keeps its texts.
    click(od()->PressCheckBox2);
    EXPECT_FALSE(od()->PressCheckBox2->isChecked());
    EXPECT_EQ(od()->ZoomPress_Label->text(), "48%  (A4ｻｲｽﾞ → 葉書ｻｲｽﾞ)");

    click(od()->EvenCheckBox1);
    EXPECT_TRUE(od()->EvenCheckBox1->isChecked());
    EXPECT_FALSE(od()->EvenCheckBox3->isChecked());
    EXPECT_EQ(od()->Paper_Label->text(), "葉書");
    click(od()->EvenCheckBox1);
    EXPECT_FALSE(od()->EvenCheckBox1->isChecked());
    EXPECT_EQ(od()->Paper_Label->text(), "葉書");
    OptionDialog->hide();
}

TEST_F(OptionDialogTest, NoZoomBoxGivesTheFreeZoom)
{
    ui::setText(fs()->Edit1, QStringLiteral("120"));
    ui::setText(fs()->Edit2, QStringLiteral("80"));
    ui::setChecked(fs()->RadioButton1, true);
    QString dialogZoomText;
    // NoZoom is ticked when the dialog opens, so clicking it unticks it. With no box ticked the
    // apply falls back to the free zoom: it ticks CheckBox4 and takes 120 and 80 from Edit1 and
    // Edit2.
    const int result = showModal(OptionDialog, [&] {
        click(od()->NoZoom);   // the group is empty now
        click(od()->Button1);
        dialogZoomText = od()->ZoomPress_Label->text();
    });
    EXPECT_EQ(result, ui::mrOk);
    EXPECT_TRUE(od()->CheckBox4->isChecked());
    EXPECT_EQ(dialogZoomText, "設定されている自由値");
    EXPECT_EQ(frmMain->ZoomMode, 8);
    EXPECT_EQ(frmMain->ZoomVPct, 120);
    EXPECT_EQ(frmMain->ZoomHPct, 80);
    EXPECT_EQ(frmMain->PrintWidth, 2510);   // 8.27 × 2.53 × 120
    for (QWidget* w : {static_cast<QWidget*>(mw()->CheckBox1), static_cast<QWidget*>(mw()->CheckBox2),
                       static_cast<QWidget*>(mw()->Label26), static_cast<QWidget*>(mw()->Label27)})
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_EQ(mw()->Label21->text(), "%で指定:自由 , Cmで指定:保存");
    // CheckBox1 is ticked: the main window writes the percentages.
    EXPECT_EQ(mw()->ZoomPress_Label->text(), "120 % X 80 %");

    // With the centimetres chosen on the main window, its CheckBox2Click writes them.
    ui::setChecked(mw()->CheckBox2, true);
    ui::setChecked(fs()->CheckBox3, true);
    showModal(OptionDialog, [] { click(od()->Button1); });
    // CheckBox4 was ticked by the showing already, so its handler did not run again: the
    // aspect text is the one the showing took from the main window.
    EXPECT_EQ(mw()->Label21->text(), "%で指定:自由 , Cmで指定:保存");
    EXPECT_EQ(mw()->ZoomPress_Label->text(), "21.00 Cm X 18.50 Cm");
}

// The percentage text is empty, so the conversion fails part-way through the apply. The error is
// reported, the dialog stays open without a result, and the steps after the conversion are
// skipped, while what was stored before it remains.
TEST_F(OptionDialogTest, FreeZoomWithoutNumbersStopsAtTheConversion)
{
    const int result = showModal(OptionDialog, [] {
        click(od()->NoZoom);
        click(od()->Button1);
        EXPECT_TRUE(OptionDialog->isVisible());
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(prompter->messageTexts(), QStringList{"'' は浮動小数点数ではありません"});
    EXPECT_EQ(frmMain->ZoomMode, 8);          // stored before the conversion
    EXPECT_EQ(frmMain->ZoomVPct, 100);
    EXPECT_EQ(frmMain->PrintWidth, 2092);     // not derived again
}

// The label follows the typed text and the main window copies that label, while BW_Dpi gets the
// converted number. So 0300 and 300 stand side by side until the next showing.
TEST_F(OptionDialogTest, LeadingZeroIsStoredAsTheNumberAndShownAsTyped)
{
    showModal(OptionDialog, [] {
        od()->DPI1_Edit->clear();
        QTest::keyClicks(od()->DPI1_Edit, "0300");
        EXPECT_EQ(od()->BW_Label->text(), "0300");
        click(od()->Button1);
    });
    EXPECT_EQ(frmMain->BW_Dpi, 300);
    EXPECT_EQ(mw()->BW_Label->text(), "0300");
    // The next showing writes the number again.
    showModal(OptionDialog, [] {});
    EXPECT_EQ(od()->DPI1_Edit->text(), "300");
    EXPECT_EQ(od()->BW_Label->text(), "300");
}

TEST_F(OptionDialogTest, ReadSizeChangeTest)
{
    // The field changed tells whether the boxes and texts mean another read size than the mode
    // held. Modes 1 to 3 look at their own box; mode 4 wants no box ticked and compares the two
    // texts as numbers. The modes 0 and 5 tried here report no change.
    struct Case {
        int mode;
        bool postcard, b5, a4;
        const char* heightText;
        const char* widthText;
        bool changed;
    };
    // Mode 5 comes with the text x to show that the texts are not converted there; in mode 4 such
    // a text throws.
    const Case cases[] = {
        {3, false, false, true, "28.7", "21", false},
        {3, true, true, true, "28.7", "21", false},   // whatever else is ticked
        {3, false, true, false, "28.7", "21", true},
        {3, false, false, false, "28.7", "21", true},
        {1, true, false, false, "28.7", "21", false},
        {2, true, false, false, "28.7", "21", true},
        {4, false, false, false, "28.7", "21", false},
        {4, false, false, false, "28.70", "21.0", false},  // the numbers are compared
        {4, false, false, false, "30", "21", true},         // typed there and cancelled
        {4, false, false, true, "28.7", "21", true},
        {0, true, false, false, "28.7", "21", false},       // an edited settings file
        {5, false, false, false, "x", "21", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << c.postcard << c.b5 << c.a4 << c.heightText);
        frmMain->ReadSizeMode = c.mode;
        ui::setChecked(od()->EvenCheckBox1, c.postcard);
        ui::setChecked(od()->EvenCheckBox2, c.b5);
        ui::setChecked(od()->EvenCheckBox3, c.a4);
        ui::setText(fs()->Edit3, QString::fromUtf8(c.heightText));
        ui::setText(fs()->Edit4, QString::fromUtf8(c.widthText));
        EXPECT_EQ(OptionDialog->ReadSizeChanged(), c.changed);
    }
    // The last case left the three boxes unticked, which mode 4 needs to get as far as converting
    // the texts. The error leaves ReadSizeChanged as an exception, so a caller has to be ready for
    // it.
    frmMain->ReadSizeMode = 4;
    ui::setText(fs()->Edit3, QStringLiteral("abc"));
    EXPECT_THROW(OptionDialog->ReadSizeChanged(), app::ConvertError);
}

// Resolution, zoom and quality may change while an image is held; only another read size brings up
// the question about discarding it.
TEST_F(OptionDialogTest, UnchangedReadSizeAsksNothing)
{
    holdImage();
    const ImgHandle work = frmMain->WorkImage;
    showModal(OptionDialog, [] {
        ui::setText(od()->DPI2_Edit, QStringLiteral("100"));
        ui::setChecked(od()->ZoomCheckBox2, true);
        ui::setChecked(od()->RadioButton3, true);
        click(od()->Button1);
    });
    EXPECT_TRUE(prompter->questions.empty());
    EXPECT_EQ(frmMain->Color_Dpi, 100);
    EXPECT_TRUE(mw()->BitBtn8->isEnabled());
    EXPECT_TRUE(Live(work));
}

TEST_F(OptionDialogTest, CancelledDiscardAppliesNothing)
{
    holdImage();
    const ImgHandle work = frmMain->WorkImage;
    // The scripted answer false declines the question. It is asked before anything is stored, so
    // the 600 typed for the first resolution does not reach BW_Dpi, and the dialog closes with
    // mrCancel.
    prompter->answers.push_back(false);
    const int result = showModal(OptionDialog, [] {
        ui::setText(od()->DPI1_Edit, QStringLiteral("600"));
        click(od()->EvenCheckBox2);
        click(od()->Button1);
    });
    EXPECT_EQ(result, ui::mrCancel);
    ASSERT_EQ(prompter->questions.size(), 1u);
    EXPECT_EQ(prompter->questions[0].text, "現在のｲﾒｰｼﾞを破棄しますか?");
    EXPECT_EQ(prompter->questions[0].caption, "読込ｻｲｽﾞが変更されました");
    EXPECT_EQ(frmMain->BW_Dpi, 300);
    EXPECT_EQ(frmMain->ReadSizeMode, 3);
    EXPECT_EQ(mw()->Paper_Label->text(), "Ａ４");
    for (QWidget* b : testing_support::ImageButtons())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(Live(work));
}

TEST_F(OptionDialogTest, DiscardStaysDoneWhenAResolutionFails)
{
    holdImage();
    // Copied now, because WorkImage is 0 after the discard and the old handles are needed to check
    // that both images were released.
    const ImgHandle work = frmMain->WorkImage;
    const ImgHandle scan = frmMain->ScanImage;
    mw()->EffectButton->click();   // unfold the effect panel
    ASSERT_EQ(frmMain->ClientHeight(), 416);
    // No answer is scripted, and the question then counts as agreed. The apply goes in steps: drop
    // the image, store the first resolution (200), fail on abc. So the second resolution stays 72
    // and the read size mode 3, and the steps already done are not taken back.
    const int result = showModal(OptionDialog, [&] {
        click(od()->EvenCheckBox1);
        ui::setText(od()->DPI1_Edit, QStringLiteral("200"));
        ui::setText(od()->DPI2_Edit, QStringLiteral("abc"));
        click(od()->Button1);
        // The image is gone, the error is shown and the dialog stays open.
        EXPECT_TRUE(OptionDialog->isVisible());
        EXPECT_EQ(prompter->questions.size(), 1u);
        EXPECT_FALSE(Live(work));
        EXPECT_FALSE(Live(scan));
        EXPECT_EQ(frmMain->WorkImage, 0u);
        EXPECT_FALSE(mw()->BitBtn8->isEnabled());
        EXPECT_FALSE(mw()->BitBtn1->isEnabled());
        EXPECT_TRUE(mw()->BitBtn6->isEnabled());
        // The height is 416 with the effect panel unfolded and 328 here: dropping the image folds
        // the panel as well.
        EXPECT_EQ(frmMain->ClientHeight(), 328);
        EXPECT_EQ(prompter->messageTexts(), QStringList{expectedIntError("abc")});
        EXPECT_EQ(frmMain->BW_Dpi, 200);
        EXPECT_EQ(frmMain->Color_Dpi, 72);
        EXPECT_EQ(frmMain->ReadSizeMode, 3);

        // No image is held any more: the next apply asks nothing.
        ui::setText(od()->DPI2_Edit, QStringLiteral("90"));
        click(od()->Button1);
    });
    EXPECT_EQ(result, ui::mrOk);
    EXPECT_EQ(prompter->questions.size(), 1u);
    EXPECT_EQ(frmMain->Color_Dpi, 90);
    EXPECT_EQ(frmMain->ReadSizeMode, 1);
    EXPECT_EQ(mw()->Paper_Label->text(), "葉書");
}

TEST_F(OptionDialogTest, CancelButtonAndCloseBoxGiveCancel)
{
    EXPECT_EQ(showModal(OptionDialog, [] {
                  ui::setText(od()->DPI1_Edit, QStringLiteral("600"));
                  click(od()->Button2);
              }),
              ui::mrCancel);
    EXPECT_EQ(showModal(OptionDialog, [] { OptionDialog->close(); }), ui::mrCancel);
    // Escape ends the dialog with 0, unlike Button2 and the close box, so a caller cannot rely on
    // mrCancel alone to notice an abandoned dialog.
    EXPECT_EQ(showModal(OptionDialog, [] { QTest::keyClick(OptionDialog, Qt::Key_Escape); }), 0);
    EXPECT_EQ(frmMain->BW_Dpi, 300);
}

TEST_F(OptionDialogTest, FreeSizeButtonsShowOnePanelEach)
{
    struct Case {
        QAbstractButton* button;
        int panel;
    };
    const Case cases[] = {{od()->FreeSizeButton, 1}, {od()->FreeZoomButton, 2}, {od()->Button3, 3}};
    for (const Case& c : cases) {
        // Starts as false, so a size dialog that does not open fails the check of the wanted
        // panel.
        bool shown[3] = {};
        showModal(OptionDialog, [&] {
            // Arranged before the click, because the click does not return until the second dialog
            // is closed.
            nextModal([&] {
                shown[0] = fs()->Panel1->isVisible();
                shown[1] = fs()->Panel2->isVisible();
                shown[2] = fs()->Panel3->isVisible();
            });
            click(c.button);
        });
        for (int p = 1; p <= 3; ++p) EXPECT_EQ(shown[p - 1], p == c.panel) << c.panel << p;
    }
    // Three rounds with two dialogs each, the options dialog first and the size dialog from within
    // it, so position 1 is the first size dialog.
    EXPECT_EQ(prompter->modalsShown.size(), 6u);
    EXPECT_EQ(prompter->modalsShown[1], FSizeDialog);
}

}  // namespace
}  // namespace testing_support
