// The copier's panel ("コピー機能"): two-sided copies, the binding, sorted or grouped sets,
// blank pages left out, where a copy goes, the kind of original, background removal,
// 集約 and the ID-card copy with the card's place on the bed. It shows the choices it is given, and its
// OK hands back the choices made; the caller keeps and writes them.
//
// The controls are made from the table below (kGroups): each group is a frame of radio
// buttons for one key of copier.conf, one button per allowed value in the key's order, or
// a check box for a key of two values (off first). A new choice is a row there, placed in
// a column; the window grows to hold it and stays at that fixed size.
#pragma once

#include "logic/copier_options.h"

#include <QDialog>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QGroupBox;

class TCopierDialog : public QDialog {
    Q_OBJECT

public:
    explicit TCopierDialog(const copier::Options& options, QWidget* parent = nullptr);
    ~TCopierDialog() override;

    // The choices the controls show now.
    copier::Options Chosen() const;

    // The buttons of a key's values (one, a check box, for a key shown as a check box),
    // and the folder's edit: for the tests and the accessible names.
    const std::vector<QAbstractButton*>& Buttons(const char* key) const;
    QLineEdit* FolderEdit() const { return folder_; }
    QLineEdit* CardLeftEdit() const { return cardLeft_; }
    QLineEdit* CardTopEdit() const { return cardTop_; }
    QAbstractButton* OkButton() const { return ok_; }
    QAbstractButton* CancelButton() const { return cancel_; }

    // The window's handlers.
    void OKBtnClick(QObject* Sender);
    void ChoiceClick(QObject* Sender);  // enables what the choices make meaningful

private:
    void Show(const copier::Options& options);
    void AddCardPlace();

    std::map<std::string, std::vector<QAbstractButton*>, std::less<>> buttons_;
    std::map<std::string, QGroupBox*, std::less<>> groups_;
    QLineEdit* folder_ = nullptr;
    QWidget* cardPlace_ = nullptr;
    QLineEdit* cardLeft_ = nullptr;
    QLineEdit* cardTop_ = nullptr;
    QAbstractButton* ok_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    copier::Options shown_;  // free-text keys without a control keep their value
};
