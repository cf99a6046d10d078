// The size and zoom dialog: the free read size, the free zoom and the free print size.
// Its edits and radio buttons are also where those free values live for the whole
// program; other windows read and write them directly.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui { class TFSizeDialog; }

class TFSizeDialog : public QDialog {
    Q_OBJECT

public:
    explicit TFSizeDialog(QWidget* parent = nullptr);
    ~TFSizeDialog() override;

    std::unique_ptr<Ui::TFSizeDialog> ui;

    void FormShow(QObject* Sender);
    void Button1Click(QObject* Sender);   // the OK of all three panels, told apart by tag
    void Button2Click(QObject* Sender);   // the cancel of all three panels
    void CheckBox3Click(QObject* Sender);
    void RadioButton1Click(QObject* Sender);
    void RadioButton2Click(QObject* Sender);
    void RadioButton3Click(QObject* Sender);
    void RadioButton4Click(QObject* Sender);
    void Edit9Change(QObject* Sender);
    void Edit10Change(QObject* Sender);
    void ComboBox1Change(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
};

extern TFSizeDialog* FSizeDialog;
