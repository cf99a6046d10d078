// Every form's texts fit their controls in the fonts that stand in for the forms' own,
// at the scale the suite runs with (ctest runs it once more at QT_SCALE_FACTOR=2).
#include "forms/form.h"

#include "forms/choice_dialog.h"
#include "forms/copier_dialog.h"
#include "forms/fsizedialog.h"
#include "forms/main_window/frmmain.h"
#include "forms/okbottomdlg.h"
#include "forms/optiondialog.h"
#include "forms/shortform.h"
#include "forms/version_dialog.h"
#include "imaging/dialogs/device_list_dialog.h"
#include "imaging/dialogs/progress_window.h"
#include "imaging/dialogs/scan_dialog.h"
#include "imaging/scan/sane_scanner.h"
#include "support/app_fixture.h"
#include "support/text_fit.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"
#include "ui_optiondialog.h"
#include "ui_shortform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QTabWidget>

using testing_support::TextOverflows;

namespace {

// The window shown (its style sheets take effect when it is polished), then measured.
QStringList Overflows(QWidget* window)
{
    window->show();
    QApplication::processEvents();
    const QStringList out = TextOverflows(window);
    window->hide();
    return out;
}

}  // namespace

using FormText = testing_support::StartedAppFixture;

TEST_F(FormText, TheMainWindowFoldedAndUnfolded)
{
    frmMain->ui->EffectButton->setEnabled(true);
    EXPECT_EQ(Overflows(frmMain), QStringList());
    frmMain->EffectButtonClick(frmMain);
    EXPECT_EQ(Overflows(frmMain), QStringList());
    // The percentage check boxes of a free zoom, shown with their labels.
    frmMain->ui->CheckBox1->setVisible(true);
    frmMain->ui->CheckBox2->setVisible(true);
    frmMain->ui->Label1->setEnabled(true);
    frmMain->ui->Label25->setVisible(true);
    EXPECT_EQ(Overflows(frmMain), QStringList());
}

// The count a feeder stack leaves is read whole: it fits its label, and no control lies
// over it, folded or unfolded.
TEST_F(FormText, TheCountOfAStackIsReadWhole)
{
    // The longest: a stack with blank pages left out.
    frmMain->ShowCopiedCount(999, 999);
    QLabel* count = frmMain->ui->CopiedCount;
    frmMain->ui->EffectButton->setEnabled(true);
    for (int fold = 0; fold < 2; ++fold) {
        EXPECT_EQ(Overflows(frmMain), QStringList());
        frmMain->show();
        EXPECT_TRUE(count->isVisible());
        for (QWidget* w : count->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != count && w->isVisible() && !qobject_cast<QLabel*>(w)) {
                EXPECT_FALSE(w->geometry().intersects(count->geometry())) << w->objectName().toStdString();
            }
        frmMain->hide();
        frmMain->EffectButtonClick(frmMain);
    }
    frmMain->ShowCopiedCount(0);
    EXPECT_TRUE(count->text().isEmpty());
}

TEST_F(FormText, EveryPageOfTheOptionsDialog)
{
    auto* tabs = OptionDialog->ui->PageControl1;
    ASSERT_EQ(tabs->count(), 3);
    for (int page = 0; page < tabs->count(); ++page) {
        SCOPED_TRACE(page + 1);
        tabs->setCurrentIndex(page);
        EXPECT_EQ(Overflows(OptionDialog), QStringList());
    }
}

TEST_F(FormText, EveryPanelOfTheSizeDialog)
{
    auto* fs = FSizeDialog->ui.get();
    for (int tag = 0; tag < 3; ++tag) {
        SCOPED_TRACE(tag);
        fs->Panel1->setVisible(tag == 0);
        fs->Panel2->setVisible(tag == 1);
        fs->Panel3->setVisible(tag == 2);
        EXPECT_EQ(Overflows(FSizeDialog), QStringList());
    }
}

// The standard sizes' drop-down list is wider than its box when the names need it: no
// name is cut, so the two "ビデオケース" sizes are told apart.
TEST_F(FormText, TheStandardSizeListShowsWholeNames)
{
    QComboBox* list = FSizeDialog->ui->ComboBox1;
    ASSERT_GT(list->count(), 1);
    FSizeDialog->ui->Panel3->setVisible(true);
    FSizeDialog->show();
    list->showPopup();
    QApplication::processEvents();
    QAbstractItemView* view = list->view();
    EXPECT_GE(view->viewport()->width(), view->sizeHintForColumn(0));
    list->hidePopup();
    FSizeDialog->hide();
}

TEST_F(FormText, TheCompactWindowAndTheSmallerWindows)
{
    {
        TShortForm compact;
        EXPECT_EQ(Overflows(&compact), QStringList());
    }
    {
        TOKBottomDlg quality;
        EXPECT_EQ(Overflows(&quality), QStringList());
    }
    {
        copier::Options everything;
        everything.setChoice("sides", 2);
        everything.setChoice("destination", 2);
        everything.setChoice("combine", 2);
        everything.setChoice("idcard", 1);
        everything.set("idcard_left", QStringLiteral("123.5"));
        TCopierDialog panel(everything);
        EXPECT_EQ(Overflows(&panel), QStringList());
    }
    for (const auto& [text, buttons] :
         {std::pair{QStringLiteral("次の原稿をセットしてください（4/4）"),
                    QStringList{QStringLiteral("読み取り"), QStringLiteral("ここまでで印刷"), QStringLiteral("キャンセル")}},
          std::pair{QStringLiteral("カードを裏返してください"),
                    QStringList{QStringLiteral("読み取り"), QStringLiteral("キャンセル")}}}) {
        TChoiceDialog question(text, buttons);
        EXPECT_EQ(Overflows(&question), QStringList()) << text.toStdString();
    }
    EXPECT_EQ(Overflows(ShowVersionDialog()), QStringList());
    ReleaseVersionDialogs();
    {
        imaging::ProgressWindow progress(nullptr, QStringLiteral("保存イメージの読み込み"),
                                         QStringLiteral("しばらくお待ちください"), true);
        EXPECT_EQ(Overflows(&progress), QStringList());
    }
    {
        const imaging::sane::DeviceInfo device{QStringLiteral("test:0"), QStringLiteral("Noname"),
                                               QStringLiteral("frontend-tester"), QStringLiteral("virtual device")};
        imaging::ScanDialog scan(nullptr, device, 2, 150);
        EXPECT_EQ(Overflows(&scan), QStringList());
        imaging::DeviceListDialog list(nullptr, {device}, 0);
        EXPECT_EQ(Overflows(&list), QStringList());
    }
}

// The device dialog's sources with the drivers' own names beside ours, a long one among
// them: each is read whole in the box and in its list.
TEST_F(FormText, TheSourcesWithTheDriversNames)
{
    using imaging::sane::Source;
    const imaging::sane::DeviceInfo device{QStringLiteral("test:0"), QStringLiteral("Noname"),
                                           QStringLiteral("frontend-tester"), QStringLiteral("virtual device")};
    imaging::DeviceListDialog list(nullptr, {device}, 0);
    list.setSourceLookup([](const imaging::sane::DeviceInfo&) {
        return std::vector<imaging::sane::OfferedSource>{
            {Source::Flatbed, QStringLiteral("Flatbed")},
            {Source::Feeder, QStringLiteral("Automatic Document Feeder(left aligned)")},
            {Source::FeederDuplex, QStringLiteral("Automatic Document Feeder(left aligned,Duplex)")}};
    });
    auto* box = list.findChild<QComboBox*>(QStringLiteral("sourceBox"));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 3);
    list.show();
    QApplication::processEvents();
    const QFontMetricsF fm(box->font());
    for (int i = 0; i < box->count(); ++i) {
        box->setCurrentIndex(i);
        QApplication::processEvents();
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.currentText = box->currentText();
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        EXPECT_GE(field.width(), fm.horizontalAdvance(box->currentText())) << box->currentText().toStdString();
    }
    EXPECT_TRUE(box->itemText(2).startsWith(QStringLiteral("自動給紙（両面）  [Automatic Document Feeder")));
    box->showPopup();
    QApplication::processEvents();
    EXPECT_GE(box->view()->viewport()->width(), box->view()->sizeHintForColumn(0));
    box->hidePopup();
    EXPECT_EQ(Overflows(&list), QStringList());
}

// A label fits with every text it takes, not only with its design's: the options dialog,
// the main window and the compact window driven through each choice that rewrites one.
TEST_F(FormText, EveryTextALabelTakes)
{
    auto* o = OptionDialog->ui.get();
    auto* fs = FSizeDialog->ui.get();
    auto* m = frmMain->ui.get();
    // The free values at their widest usual sizes: a 400 % zoom, an A3 sheet in centimetres.
    ui::setText(fs->Edit1, QStringLiteral("400"));
    ui::setText(fs->Edit2, QStringLiteral("400"));
    ui::setText(fs->Edit3, QStringLiteral("42.0"));
    ui::setText(fs->Edit4, QStringLiteral("29.7"));
    ui::setText(fs->Edit9, QStringLiteral("42.0"));
    ui::setText(fs->Edit10, QStringLiteral("29.7"));
    OptionDialog->show();
    frmMain->show();
    QApplication::processEvents();
    testing_support::SeenTexts seen({OptionDialog, frmMain});
    const auto apply = [&] {
        seen.look();
        OptionDialog->Button1Click(o->Button1);
        OptionDialog->show();
        seen.look();
    };
    for (QRadioButton* quality : {o->Color_Hight, o->RadioButton3}) {
        ui::setChecked(quality, true);
        apply();
    }
    const QList<QCheckBox*> zooms{o->ZoomCheckBox1, o->ZoomCheckBox2, o->ZoomCheckBox3, o->PressCheckBox1,
                                  o->PressCheckBox2, o->PressCheckBox3, o->NoZoom, o->CheckBox4};
    for (QCheckBox* zoom : zooms) {
        for (QCheckBox* other : zooms) ui::setChecked(other, false);
        ui::setChecked(zoom, true);
        apply();
    }
    // The free zoom's aspect text over each of the size dialog's two choices, and its two
    // forms of the main window's zoom label.
    for (const bool percentFree : {false, true})
        for (const bool cmFree : {false, true}) {
            ui::setChecked(fs->RadioButton1, percentFree);
            ui::setChecked(fs->RadioButton2, cmFree);
            for (QCheckBox* other : zooms) ui::setChecked(other, false);
            ui::setChecked(o->CheckBox4, true);
            OptionDialog->CheckBox4Click(o->CheckBox4);
            apply();
            frmMain->CheckBox1Click(m->CheckBox1);
            seen.look();
            frmMain->CheckBox2Click(m->CheckBox2);
            seen.look();
        }
    const QList<QCheckBox*> sizes{o->EvenCheckBox1, o->EvenCheckBox2, o->EvenCheckBox3};
    for (QCheckBox* size : sizes) {
        for (QCheckBox* other : sizes) ui::setChecked(other, false);
        ui::setChecked(size, true);
        apply();
    }
    m->Paper_Label->setText(frmMain->FreeReadCmLabel());
    seen.look();
    for (const bool margin : {false, true}) {
        frmMain->SetMarginLabel(margin);
        seen.look();
    }
    EXPECT_EQ(seen.overflows().join(QLatin1Char('\n')).toStdString(), "");
    OptionDialog->hide();
    frmMain->hide();

    // The compact window's steps through every read size and zoom, and its margin choice.
    TShortForm compact;
    compact.show();
    QApplication::processEvents();
    testing_support::SeenTexts compactSeen({&compact});
    for (int i = 0; i < 4; ++i) {
        compact.SpeedButton6Click(&compact);
        compactSeen.look();
    }
    for (int i = 0; i < 8; ++i) {
        compact.SpeedButton8Click(&compact);
        compactSeen.look();
        compact.SpeedButton10Click(&compact);
        compactSeen.look();
    }
    EXPECT_EQ(compactSeen.overflows().join(QLatin1Char('\n')).toStdString(), "");
}
