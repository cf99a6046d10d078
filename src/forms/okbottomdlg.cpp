#include "forms/okbottomdlg.h"

#include "forms/form.h"
#include "forms/main_window/frmmain.h"
#include "logic/convert.h"
#include "ui_okbottomdlg.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>

TOKBottomDlg::TOKBottomDlg(QWidget* parent) : QDialog(parent), ui(new Ui::TOKBottomDlg)
{
    ui->setupUi(this);
    // A dialog border: a title with the close box only, not sizeable.
    ui::setUpWindow(this, {.border = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                     Qt::WindowCloseButtonHint,
                           .fixedSize = {305, 154}});
    ui::centreOnScreen(this);

    ui::bindClick(ui->OKBtn, this, &TOKBottomDlg::OKBtnClick);
    ui::bindChange(ui->Edit1, this, &TOKBottomDlg::Edit1Change);
    connect(ui->ScrollBar1, &QScrollBar::valueChanged, this, [this] {
        ui::runCommand(ui->ScrollBar1, [this](QObject* s) { ScrollBar1Change(s); });
    });
    ui::setUpKeyboardAndNames(this, {{ui->ScrollBar1, QStringLiteral("圧縮レベル")}});
}

TOKBottomDlg::~TOKBottomDlg() = default;

void TOKBottomDlg::SetScrollPosition(int position)
{
    if (ui->ScrollBar1->value() == position) return;
    {
        const QSignalBlocker block(ui->ScrollBar1);
        ui->ScrollBar1->setValue(position);
    }
    ScrollBar1Change(ui->ScrollBar1);
}

void TOKBottomDlg::Edit1Change(QObject*)
{
    int level = app::StrToInt(ui->Edit1->text());
    if (level < 1) {
        ui::setText(ui->Edit1, QStringLiteral("1"));
        level = 1;
    }
    SetScrollPosition(level);
}

void TOKBottomDlg::ScrollBar1Change(QObject*)
{
    ui::setText(ui->Edit1, app::IntToStr(ui->ScrollBar1->value()));
}

void TOKBottomDlg::OKBtnClick(QObject*)
{
    frmMain->SaveMono = ui->RB1->isChecked() ? 0 : 1;
    // A text that is no number stops here: SaveMono is stored, the dialog stays open.
    frmMain->JpegQuality = 100 - app::StrToInt(ui->Edit1->text());
    accept();
}

void TOKBottomDlg::keyPressEvent(QKeyEvent* event)
{
    // There is no cancel button, so Escape does not close the dialog; the close box does.
    if (!ui::swallowEscape(event)) QDialog::keyPressEvent(event);
}
