/*
 * Builds the options dialog from its Designer form and defines the global pointer to it, which
 * starts null.
 */
#include "ui/optiondialog.h"

#include "ui_optiondialog.h"

TOptionDialog* OptionDialog = nullptr;

TOptionDialog::TOptionDialog(QWidget* parent) : QDialog(parent), ui(new Ui::TOptionDialog)
{
    ui->setupUi(this);
}
// Deleting `ui` needs the complete type, known here but not in the header.
TOptionDialog::~TOptionDialog() = default;
void TOptionDialog::showEvent(QShowEvent* event) { QDialog::showEvent(event); }
void TOptionDialog::FormShow(QObject*) {}
void TOptionDialog::Button1Click(QObject*) {}
void TOptionDialog::Button2Click(QObject*) {}
void TOptionDialog::CheckBox4Click(QObject*) {}
void TOptionDialog::FreeSizeButtonClick(QObject*) {}
