// The compact window: the everyday operations in a small window while the main window
// is hidden. It keeps no settings of its own; every button works on the main window's
// copy state or runs a handler of the main window or of the options dialog. A new one
// is created each time compact mode is entered (TfrmMain::N2Click) and destroyed when
// its modal showing ends.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui { class TShortForm; }

class TShortForm : public QDialog {
    Q_OBJECT

public:
    explicit TShortForm(QWidget* parent = nullptr);
    ~TShortForm() override;

    std::unique_ptr<Ui::TShortForm> ui;

    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender);
    void RefreshLabels();

    void SPMonoClick(QObject* Sender);
    void SPGlyClick(QObject* Sender);
    void SPColorClick(QObject* Sender);
    void SPManualClick(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);   // back to the standard window
    void SpeedButton2Click(QObject* Sender);   // print again
    void SpeedButton3Click(QObject* Sender);   // end the program
    void SpeedButton4Click(QObject* Sender);   // options
    void SpeedButton5Click(QObject* Sender);   // help
    void SpeedButton6Click(QObject* Sender);   // read size ▲
    void SpeedButton7Click(QObject* Sender);   // read size ▼
    void SpeedButton8Click(QObject* Sender);   // zoom ▲
    void SpeedButton9Click(QObject* Sender);   // zoom ▼
    void SpeedButton10Click(QObject* Sender);  // printer margin
    void SpeedButton11Click(QObject* Sender);  // load
    void SpeedButton12Click(QObject* Sender);  // save

public slots:
    // Escape does not leave the compact window: only its two buttons and the window
    // system's close command do.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void StepReadSize(bool up);
    void StepZoom(bool up);
    void RecomputePrintSize();
    void ShowMarginChoice();
    void ShowReadSizeInForce();
};

// The compact window while it is open, else null.
extern TShortForm* ShortForm;
