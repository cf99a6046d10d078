// The splash screen shown for one second at start unless switched off.
#pragma once

#include <QWidget>

class TOpening_Form : public QWidget {
    Q_OBJECT

public:
    explicit TOpening_Form(QWidget* parent = nullptr);
};

// Shows the splash screen for one second, processing pending events before and after.
void ShowSplashForOneSecond();
