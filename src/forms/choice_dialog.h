// A question with buttons of its own (the copier's "次の原稿をセットしてください" with
// 読み取り, ここまでで印刷 and キャンセル), shown through the prompter's modal seam.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

class QAbstractButton;

class TChoiceDialog : public QDialog {
    Q_OBJECT

public:
    TChoiceDialog(const QString& text, const QStringList& buttons, QWidget* parent = nullptr);

    // The index of the button pressed, or -1 when the window was closed without one.
    int Chosen() const { return chosen_; }
    const std::vector<QAbstractButton*>& Buttons() const { return buttons_; }
    QString Text() const { return text_; }

    // Asks and returns the index of the button pressed; the last button (the cancel) when
    // the window is closed.
    static int Ask(QWidget* parent, const QString& text, const QStringList& buttons);

private:
    std::vector<QAbstractButton*> buttons_;
    QString text_;
    int chosen_ = -1;
};
