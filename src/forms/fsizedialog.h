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
    // Runs when the user chooses an entry of the standard sizes (StandardIndex is then the
    // entry's index) or edits the list's text field (StandardIndex is then -1: no entry).
    void ComboBox1Change(QObject* Sender);
    int StandardIndex = -1;

public slots:
    void reject() override;   // closing the window gives the cancel result

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void bindHandlers();
    void FreeReadSizeOk();
    void FreeZoomOk();
    void FreePrintSizeOk();
};

extern TFSizeDialog* FSizeDialog;
