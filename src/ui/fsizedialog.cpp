/*
 * Builds the dialog's widgets from its Designer form and defines the global pointer to it, null
 * until code elsewhere assigns it.
 */
#include "ui/fsizedialog.h"

#include "ui_fsizedialog.h"

TFSizeDialog* FSizeDialog = nullptr;

TFSizeDialog::TFSizeDialog(QWidget* parent) : QDialog(parent), ui(new Ui::TFSizeDialog)
{
    ui->setupUi(this);
}

// Defined here because deleting `ui` needs the complete Ui::TFSizeDialog, which the header only
// declares.
TFSizeDialog::~TFSizeDialog() = default;

void TFSizeDialog::showEvent(QShowEvent* event) { QDialog::showEvent(event); }
void TFSizeDialog::FormShow(QObject*) {}
void TFSizeDialog::Button1Click(QObject*) {}
void TFSizeDialog::Button2Click(QObject*) {}
void TFSizeDialog::CheckBox3Click(QObject*) {}
void TFSizeDialog::RadioButton1Click(QObject*) {}
void TFSizeDialog::RadioButton2Click(QObject*) {}
void TFSizeDialog::RadioButton3Click(QObject*) {}
void TFSizeDialog::RadioButton4Click(QObject*) {}
void TFSizeDialog::Edit9Change(QObject*) {}
void TFSizeDialog::Edit10Change(QObject*) {}
void TFSizeDialog::ComboBox1Change(QObject*) {}
