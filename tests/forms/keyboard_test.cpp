// The forms used from the keyboard and with a screen reader: a name for every button,
// check box, radio button and slider; a visible focus frame on the flat buttons; Tab
// going through the controls in the order of the layout.
#include "forms/fsizedialog.h"
#include "forms/main_window/frmmain.h"
#include "forms/okbottomdlg.h"
#include "forms/optiondialog.h"
#include "forms/shortform.h"
#include "forms/version_dialog.h"
#include "support/app_fixture.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"
#include "ui_optiondialog.h"
#include "ui_shortform.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <ostream>

QT_BEGIN_NAMESPACE
// Names in the failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace {

bool InsideCompound(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QTabBar*>(p)) return true;
    return false;
}

// The controls without a name for a screen reader.
QStringList Unnamed(QWidget* form)
{
    QStringList out;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QSlider*>(w)) continue;
        if (InsideCompound(w) || w->objectName().startsWith(QStringLiteral("qt_"))) continue;  // Qt's own parts
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) out << w->objectName();
    }
    return out;
}

QString NameOf(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); }

// The shown controls in the order the Tab key takes them, starting at `first`.
QStringList TabOrder(QWidget* form, const QString& first)
{
    QStringList chain;
    QWidget* w = form;
    do {
        w = w->nextInFocusChain();
        if (w != form && w->isVisibleTo(form) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy() && !InsideCompound(w))
            chain << w->objectName();
    } while (w != form && chain.size() < 500);
    const qsizetype at = chain.indexOf(first);
    return at < 0 ? chain : chain.mid(at) + chain.mid(0, at);
}

}  // namespace

using Keyboard = testing_support::StartedAppFixture;

TEST_F(Keyboard, EveryButtonBoxAndSliderHasANameForAScreenReader)
{
    EXPECT_EQ(Unnamed(frmMain), QStringList());
    EXPECT_EQ(Unnamed(OptionDialog), QStringList());
    EXPECT_EQ(Unnamed(FSizeDialog), QStringList());
    TShortForm compact;
    EXPECT_EQ(Unnamed(&compact), QStringList());
    TOKBottomDlg quality;
    EXPECT_EQ(Unnamed(&quality), QStringList());
    EXPECT_EQ(Unnamed(ShowVersionDialog()), QStringList());
    ReleaseVersionDialogs();
    // A picture button is named by its hint, a captioned one by its caption.
    EXPECT_EQ(NameOf(frmMain->ui->CopyStart), "白黒コピー実行");
    EXPECT_EQ(NameOf(compact.ui->SpeedButton3), "終　了");
    EXPECT_EQ(NameOf(OptionDialog->ui->Button2), "キャンセル");
    EXPECT_EQ(NameOf(frmMain->ui->TrackBar1), "濃度");
    // Edits and arrow buttons are named for what they set or step.
    EXPECT_EQ(NameOf(OptionDialog->ui->DPI1_Edit), "白黒コピー読み取り解像度");
    EXPECT_EQ(NameOf(OptionDialog->ui->DPI2_Edit), "カラーコピー読み取り解像度");
    EXPECT_EQ(NameOf(OptionDialog->ui->DPI3_Edit), "減色コピー読み取り解像度");
    EXPECT_EQ(NameOf(compact.ui->SpeedButton6), "読込みサイズを一つ上へ");
    EXPECT_EQ(NameOf(compact.ui->SpeedButton7), "読込みサイズを一つ下へ");
    EXPECT_EQ(NameOf(compact.ui->SpeedButton8), "印刷時倍率を一つ上へ");
    EXPECT_EQ(NameOf(compact.ui->SpeedButton9), "印刷時倍率を一つ下へ");
}

TEST_F(Keyboard, AFlatButtonWithTheFocusShowsAFocusFrame)
{
    frmMain->show();
    frmMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
    auto* u = frmMain->ui.get();
    u->CopyStart->setFocus(Qt::TabFocusReason);
    QTest::keyClick(u->CopyStart, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), u->BitBtn2_1);
    QWidget* frame = frmMain->findChild<QWidget*>(QStringLiteral("FocusFrame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->parentWidget(), u->BitBtn2_1->parentWidget());
    EXPECT_EQ(frame->geometry(), u->BitBtn2_1->geometry());
    // Drawn above the button's picture.
    const QImage shot = frmMain->grab(u->BitBtn2_1->geometry()).toImage();
    const QImage plain = u->BitBtn2_1->grab().toImage();
    EXPECT_NE(shot.convertToFormat(QImage::Format_RGB32), plain.convertToFormat(QImage::Format_RGB32));
    u->BitBtn3->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(frame->geometry(), u->BitBtn3->geometry());
    frmMain->hide();
}

TEST_F(Keyboard, TabFollowsTheLayoutRowByRow)
{
    // With an image held, so that every button takes part.
    for (QWidget* b : {static_cast<QWidget*>(frmMain->ui->BitBtn1), static_cast<QWidget*>(frmMain->ui->BitBtn5),
                       static_cast<QWidget*>(frmMain->ui->BitBtn8)})
        b->setEnabled(true);
    const QStringList panel{"CopyStart", "BitBtn2_1", "BitBtn2", "BitBtn4", "BitBtn3", "BitBtn5", "BitBtn6",
                            "BitBtn7", "BitBtn1", "BitBtn8", "ConcSet", "TrackBar1"};
    EXPECT_EQ(TabOrder(frmMain, "CopyStart"), panel);
    // The effect panel unfolded: its buttons after the density controls, and the fold
    // button before these, in its row at the status bar.
    frmMain->ui->EffectButton->setEnabled(true);
    frmMain->EffectButtonClick(frmMain);
    QStringList unfolded = panel;
    unfolded.insert(panel.indexOf("ConcSet"), "EffectButton");
    EXPECT_EQ(TabOrder(frmMain, "CopyStart"),
              unfolded + QStringList({"NPR", "RLR", "ULR", "ResetButton", "EmbosButton", "AnFourcseButton",
                                      "OutLineButton"}));
    frmMain->EffectButtonClick(frmMain);

    auto* o = OptionDialog->ui.get();
    o->PageControl1->setCurrentIndex(0);
    EXPECT_EQ(TabOrder(OptionDialog, "qt_tabwidget_tabbar"),
              QStringList({"qt_tabwidget_tabbar", "DPI1_Edit", "DPI3_Edit", "DPI2_Edit", "Color_Hight", "RadioButton3",
                           "Button1", "Button2"}));

    auto* f = FSizeDialog->ui.get();
    f->Panel1->setVisible(false);
    f->Panel2->setVisible(false);
    f->Panel3->setVisible(true);
    EXPECT_EQ(TabOrder(FSizeDialog, "Edit9"),
              QStringList({"Edit9", "RadioButton3", "RadioButton4", "RadioButton2", "ComboBox1",
                           "Button5", "Button6"}));

    TShortForm compact;
    EXPECT_EQ(TabOrder(&compact, "SpeedButton2"),
              QStringList({"SpeedButton2", "SPMono", "SPGly", "SPColor", "SPManual", "SpeedButton3",
                           "SpeedButton6", "SpeedButton7", "SpeedButton10", "SpeedButton8", "SpeedButton9",
                           "SpeedButton1", "SpeedButton4", "SpeedButton5", "SpeedButton11", "SpeedButton12"}));
}

// The folded effect panel's buttons lie below the window's edge: the Tab key passes them
// by and none of them can hold the focus, so no key reaches one.
TEST_F(Keyboard, TheFoldedEffectPanelTakesNoFocusAndNoKey)
{
    QImage page(20, 20, QImage::Format_RGB888);
    page.fill(Qt::white);
    testing_support::HoldCopy(page);
    frmMain->show();
    frmMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
    auto* u = frmMain->ui.get();
    ASSERT_EQ(u->EffectButton->text(), "エフェクト　▼");
    const QList<QWidget*> effects{u->NPR, u->RLR, u->ULR, u->ResetButton, u->EmbosButton, u->AnFourcseButton,
                                  u->OutLineButton};
    u->CopyStart->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 40; ++i) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        EXPECT_FALSE(effects.contains(at)) << at->objectName().toStdString();
        QTest::keyClick(at, Qt::Key_Tab);
    }
    for (QWidget* w : effects) {
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        w->setFocus(Qt::OtherFocusReason);
        EXPECT_FALSE(w->hasFocus()) << w->objectName().toStdString();
    }
    // Unfolded they are there again.
    frmMain->EffectButtonClick(frmMain);
    for (QWidget* w : effects) EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    frmMain->hide();
}
