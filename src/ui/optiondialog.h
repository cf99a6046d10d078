// The options dialog: resolutions, colour quality, read size, zoom and the general
// options. Nothing reaches the copy state until "設　　　　定" applies the choices.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui { class TOptionDialog; }

class TOptionDialog : public QDialog {
    Q_OBJECT

public:
    explicit TOptionDialog(QWidget* parent = nullptr);
    ~TOptionDialog() override;

    std::unique_ptr<Ui::TOptionDialog> ui;

    void FormShow(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void CheckBox4Click(QObject* Sender);   // also called by the compact window
    void FreeSizeButtonClick(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
};

extern TOptionDialog* OptionDialog;
