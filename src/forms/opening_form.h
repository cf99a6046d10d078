// The splash screen shown for one second at start unless switched off.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;

class TOpening_Form : public QWidget {
    Q_OBJECT

public:
    explicit TOpening_Form(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;

    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender);

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Shows a new splash screen, lets pending events be processed, waits one second, lets
// them be processed again, then hides and destroys it.
void ShowSplashForOneSecond();
