/*
 * Lets the user type a reading size, a print zoom or a print size, and passes it to the main
 * window and the option dialog. FormShow refreshes part of the fields at each showing; the three
 * OK buttons share one handler, which picks the action by the button's tag. For the print size,
 * three radio buttons decide whether height and width are free or one follows the other, and the
 * list of standard sizes fills in both. Both frmMain and OptionDialog must exist before an OK
 * button is pressed.
 */
#include "forms/fsizedialog.h"

#include "forms/form.h"
#include "forms/main_window/frmmain.h"
#include "forms/optiondialog.h"
#include "forms/standard_sizes.h"
#include "logic/convert.h"
#include "logic/copy_state.h"
#include "platform/prompter.h"
#include "ui_frmmain.h"
#include "ui_fsizedialog.h"
#include "ui_optiondialog.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <cmath>

// Null until it is assigned; the constructor does not set it.
TFSizeDialog* FSizeDialog = nullptr;

namespace {

// Stands in the list's edit field while no entry is chosen; it is not an entry itself.
const QString kListTitle = QStringLiteral("標準サイズ一覧");

}  // namespace

TFSizeDialog::TFSizeDialog(QWidget* parent) : QDialog(parent), ui(new Ui::TFSizeDialog)
{
    // The member ui and the namespace ui share a name. Before :: the compiler looks only for
    // namespaces and types, so ui::setText means the form layer and ui->Edit3 the member.
    ui->setupUi(this);
    // A dialog border without border icons.
    ui::setUpWindow(this, {.border = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint,
                           .fixedSize = {280, 99}});
    ui::centreOnScreen(this);
    // Push buttons in a QDialog are auto-default, so without this the Enter key in an edit could
    // press one of them.
    for (QPushButton* b : {ui->Button1, ui->Button2, ui->Button3, ui->Button4, ui->Button5, ui->Button6})
        b->setAutoDefault(false);
    // The list only offers its entries: a text typed into it never becomes one.
    ui->ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // The entries come from the table that also gives their sizes.
    for (const ui::StandardSize& size : ui::StandardSizeTable)
        ui->ComboBox1->addItem(QString::fromUtf8(size.text));
    // The open list is as wide as its longest name needs, not as narrow as the box.
    QAbstractItemView* list = ui->ComboBox1->view();
    // Text width, the frame on both sides and room for a scroll bar are added up, so that the bar
    // does not cover the end of a name.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
    // Filling an empty box selects its first entry, so the selection is cleared. The title is set
    // afterwards because clearing the index also empties the edit field.
    ui->ComboBox1->setCurrentIndex(-1);
    ui->ComboBox1->setEditText(kListTitle);
    bindHandlers();
    ui::setUpKeyboardAndNames(this);
}

TFSizeDialog::~TFSizeDialog() = default;

void TFSizeDialog::bindHandlers()
{
    using ui::bindChange;
    using ui::bindClick;
    for (QPushButton* b : {ui->Button1, ui->Button3, ui->Button5})
        bindClick(b, this, &TFSizeDialog::Button1Click);
    for (QPushButton* b : {ui->Button2, ui->Button4, ui->Button6})
        bindClick(b, this, &TFSizeDialog::Button2Click);
    bindClick(ui->CheckBox3, this, &TFSizeDialog::CheckBox3Click);
    bindClick(ui->RadioButton1, this, &TFSizeDialog::RadioButton1Click);
    bindClick(ui->RadioButton2, this, &TFSizeDialog::RadioButton2Click);
    bindClick(ui->RadioButton3, this, &TFSizeDialog::RadioButton3Click);
    bindClick(ui->RadioButton4, this, &TFSizeDialog::RadioButton4Click);
    bindChange(ui->Edit9, this, &TFSizeDialog::Edit9Change);
    bindChange(ui->Edit10, this, &TFSizeDialog::Edit10Change);

    // The list's change: an entry chosen, or the text of its edit field edited by the user.
    QComboBox* combo = ui->ComboBox1;
    // The activated signal comes only from the user's choice, and also when the same entry is
    // chosen again. StandardIndex is set inside the command, so a choice ignored during a long
    // operation leaves it alone.
    connect(combo, &QComboBox::activated, this, [this, combo](int index) {
        ui::runCommand(combo, [this, index](QObject* s) {
            StandardIndex = index;
            ComboBox1Change(s);
        });
    });
    // textEdited is not sent for setEditText, so putting the title back does not count as typing.
    // The index -1 stands for no entry.
    connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, combo] {
        ui::runCommand(combo, [this](QObject* s) {
            StandardIndex = -1;
            ComboBox1Change(s);
        });
    });
}

void TFSizeDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; skipping them keeps what the user has typed.
    if (!event->spontaneous()) ui::runShowingError(this, [this](QObject* s) { FormShow(s); });
}

void TFSizeDialog::keyPressEvent(QKeyEvent* event)
{
    // No button answers to the Escape key.
    if (!ui::swallowEscape(event)) QDialog::keyPressEvent(event);
}

// Closing the window by other means than its buttons ends here, with the same result as the Cancel
// buttons.
void TFSizeDialog::reject() { done(ui::mrCancel); }

// Refreshes the reading size, the list and the zoom mode. The zoom and print-size edits are not
// refilled and keep their last texts, which printing relies on for Edit9 and Edit10.
void TFSizeDialog::FormShow(QObject*)
{
    ui::setText(ui->Edit3, app::FloatToStr(frmMain->FreeHeightCm));
    ui::setText(ui->Edit4, app::FloatToStr(frmMain->FreeWidthCm));
    {
        // Showing the list's title is no change by the user.
        const QSignalBlocker block(ui->ComboBox1);
        ui->ComboBox1->setCurrentIndex(-1);
        ui->ComboBox1->setEditText(kListTitle);
    }
    StandardIndex = -1;
    const bool fixed = frmMain->ZoomAspectFixed;
    ui::setChecked(fixed ? ui->CheckBox3 : ui->RadioButton1, true);
    // Set directly because ui::setChecked runs no handler when the button is already in the wanted
    // state.
    for (QWidget* w : {static_cast<QWidget*>(ui->Label8), static_cast<QWidget*>(ui->Label9),
                       static_cast<QWidget*>(ui->Label10), static_cast<QWidget*>(ui->Edit2)})
        w->setVisible(!fixed);
}

void TFSizeDialog::Button1Click(QObject* Sender)
{
    // Tag 1 is the zoom and 2 the print size; any other value, including 0 for a button without a
    // tag, means the reading size.
    switch (ui::tagOf(Sender)) {
    case 1: FreeZoomOk(); break;
    case 2: FreePrintSizeOk(); break;
    default: FreeReadSizeOk(); break;
    }
}

void TFSizeDialog::FreeReadSizeOk()
{
    // BitBtn8 being enabled on the main window is the sign that there is an image to lose. A
    // refusal closes the dialog before any size is stored.
    if (frmMain->ui->BitBtn8->isEnabled()) {
        if (!ui::prompter().askOkCancel(QStringLiteral("現在のｲﾒｰｼﾞを破棄しますか?"),
                                        QStringLiteral("読込ｻｲｽﾞ変更ﾀﾞｲｱﾛｸﾞが開きました"),
                                        ui::Icon::Question)) {
            done(ui::mrCancel);
            return;
        }
        // The images are released as well: once the buttons that use them are off, no
        // path may reach them again (the compact window's re-print runs without a test).
        frmMain->GiveUpImage(true);
    }
    auto* od = OptionDialog->ui.get();
    ui::setChecked(od->EvenCheckBox1, false);
    ui::setChecked(od->EvenCheckBox2, false);
    ui::setChecked(od->EvenCheckBox3, false);
    // Stored after the three boxes are unticked, so that the typed sizes are written after
    // anything their handlers do.
    frmMain->FreeHeightCm = app::StrToFloat(ui->Edit3->text());
    frmMain->FreeWidthCm = app::StrToFloat(ui->Edit4->text());
    // Shows the texts as typed, height first: 29.7 and 21 give "29.7cm X 21cm".
    od->Paper_Label->setText(ui->Edit3->text() + QStringLiteral("cm X ") + ui->Edit4->text() +
                             QStringLiteral("cm"));
    // Closing comes last: an exception thrown earlier is shown by the form layer and the dialog
    // stays open for a correction.
    done(ui::mrOk);
}

void TFSizeDialog::FreeZoomOk()
{
    auto* od = OptionDialog->ui.get();
    for (QCheckBox* b : OptionDialog->FixedZoomBoxesSameSizeFirst()) ui::setChecked(b, false);
    frmMain->ZoomAspectFixed = ui->CheckBox3->isChecked();
    frmMain->ZoomVPct = app::StrToFloat(ui->Edit1->text());
    // Read also while it is hidden.
    frmMain->ZoomHPct = app::StrToFloat(ui->Edit2->text());
    // Unticked and ticked again, so that its click handler runs whatever its state was.
    ui::setChecked(od->CheckBox4, false);
    // The zoom values and the aspect flag are stored before this tick, so the box's handler finds
    // the new ones.
    ui::setChecked(od->CheckBox4, true);
    done(ui::mrOk);
}

void TFSizeDialog::FreePrintSizeOk()
{
    auto* od = OptionDialog->ui.get();
    for (QCheckBox* b : OptionDialog->FixedZoomBoxesSameSizeFirst()) ui::setChecked(b, false);
    // RadioButton2 leaves both sizes free, so the aspect is not fixed; with one of the other two,
    // one side follows the other and it is.
    frmMain->ZoomAspectFixed = !ui->RadioButton2->isChecked();
    ui::setChecked(od->CheckBox4, false);
    ui::setChecked(od->CheckBox4, true);
    // The sizes stay in Edit9 and Edit10, where printing reads them.
    done(ui::mrOk);
}

void TFSizeDialog::Button2Click(QObject*) { done(ui::mrCancel); }

// Hides the second zoom field only; its text stays in Edit2, where FreeZoomOk still reads it.
void TFSizeDialog::CheckBox3Click(QObject*)
{
    ui->Label8->hide();
    ui->Label9->hide();
    ui->Label10->hide();
    ui->Edit2->hide();
}

void TFSizeDialog::RadioButton1Click(QObject*)
{
    ui->Label8->show();
    ui->Label9->show();
    ui->Label10->show();
    ui->Edit2->show();
}

void TFSizeDialog::RadioButton2Click(QObject*)
{
    ui->Edit9->setEnabled(true);
    ui->Edit10->setEnabled(true);
}

// The height leads: Edit10 is locked and worked out at once from the present height, without
// waiting for the next keystroke.
void TFSizeDialog::RadioButton3Click(QObject* Sender)
{
    ui->Edit10->setEnabled(false);
    ui->Edit9->setEnabled(true);
    Edit9Change(Sender);
}

void TFSizeDialog::RadioButton4Click(QObject* Sender)
{
    ui->Edit10->setEnabled(true);
    ui->Edit9->setEnabled(false);
    Edit10Change(Sender);
}

void TFSizeDialog::Edit9Change(QObject*)
{
    // An empty edit, as while a number is being retyped, is not converted, and the other side
    // keeps its value.
    if (!frmMain || !ui->RadioButton3->isChecked() || ui->Edit9->text().isEmpty()) return;
    const double vertical = app::StrToFloat(ui->Edit9->text());
    // This runs Edit10Change in turn, which returns at its first test because RadioButton4 is not
    // selected. Without that test the two handlers would keep answering each other.
    ui::setText(ui->Edit10, app::FollowingCm(vertical, frmMain->ReadHeightInch, frmMain->ReadWidthInch));
}

void TFSizeDialog::Edit10Change(QObject*)
{
    if (!frmMain || !ui->RadioButton4->isChecked() || ui->Edit10->text().isEmpty()) return;
    const double horizontal = app::StrToFloat(ui->Edit10->text());
    // The read sides are passed the other way round from Edit9Change: the leading side first, then
    // the one that follows.
    ui::setText(ui->Edit9, app::FollowingCm(horizontal, frmMain->ReadWidthInch, frmMain->ReadHeightInch));
}

void TFSizeDialog::ComboBox1Change(QObject*)
{
    // These present texts stay in force when no table entry is found, so typing in the list only
    // selects RadioButton2.
    QString vertical = ui->Edit9->text();
    QString horizontal = ui->Edit10->text();
    if (const ui::StandardSize* s = ui::FindStandardSize(StandardIndex)) {
        vertical = QString::fromUtf8(s->verticalCm);
        horizontal = QString::fromUtf8(s->horizontalCm);
    }
    // Must come before the edits are written. With RadioButton4 still selected, writing Edit10
    // would work out Edit9 again and replace the standard height just put there.
    ui::setChecked(ui->RadioButton2, true);
    ui::setText(ui->Edit9, vertical);
    ui::setText(ui->Edit10, horizontal);
}
