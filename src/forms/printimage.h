// The image window: shows WorkImage in a small tool window that keeps the read area's
// proportions, with a popup menu to close, maximise, minimise or restore it.
#pragma once

#include <QWidget>

class QMenu;
class QAction;

class TPrintImage : public QWidget {
    Q_OBJECT

public:
    explicit TPrintImage(QWidget* parent = nullptr);

    QMenu* PopupMenu1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    int LastWidth = 0;
    int LastHeight = 0;

    void FormShow(QObject* Sender);
    void FormResize(QObject* Sender);
    void FormPaint(QObject* Sender);
    void FormClose(QObject* Sender);
    void Exit1Click(QObject* Sender);
    void N2Click(QObject* Sender);
    void N3Click(QObject* Sender);
    void N4Click(QObject* Sender);
    // Makes the window visible, then runs its show and paint handlers.
    void ShowImage();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void fitWidthToReadArea();
};

extern TPrintImage* PrintImage;
