// The version window, one more each time the menu item is chosen.
#pragma once

#include <QDialog>

class TAbort : public QDialog {
    Q_OBJECT

public:
    explicit TAbort(QWidget* parent = nullptr);
};

// Creates a new version window and shows it without waiting.
TAbort* ShowVersionDialog();
