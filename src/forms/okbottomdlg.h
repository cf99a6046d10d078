// The JPEG quality dialog ("画質設定"): the compression level 1..99, in an edit and a
// scroll bar kept in step, and colour or black-and-white saving. Its OK stores the
// choice into the main window's JpegQuality (100 − level) and SaveMono; closing it by
// its close box leaves them as they were. A new dialog is made for every JPEG save.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui { class TOKBottomDlg; }

class TOKBottomDlg : public QDialog {
    Q_OBJECT

public:
    explicit TOKBottomDlg(QWidget* parent = nullptr);
    ~TOKBottomDlg() override;

    std::unique_ptr<Ui::TOKBottomDlg> ui;

    void OKBtnClick(QObject* Sender);
    void Edit1Change(QObject* Sender);
    void ScrollBar1Change(QObject* Sender);
    // A change of the scroll bar's position from code: its change handler runs when the
    // position really changes, as for the user's change.
    void SetScrollPosition(int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
