// The version window: the program's name and version, two credit lines and the build
// date. Each choice of the menu item opens one more; its own button only hides it, its
// close box releases it, and the windows left hidden are released at the program's end.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAbort : public QDialog {
    Q_OBJECT

public:
    explicit TAbort(QWidget* parent = nullptr);

    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Button1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;

    void Button1Click(QObject* Sender);
    void FormClose(QObject* Sender);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceBesideTheLast();
};

// Creates a new version window, owned by the application, and shows it without waiting.
TAbort* ShowVersionDialog();

// Releases the version windows that are still there (hidden or shown).
void ReleaseVersionDialogs();
