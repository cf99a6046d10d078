// The one seam for everything that waits on the user: message boxes, questions, file
// dialogs, modal showing and the end of the program. The program installs real dialogs;
// the tests install a script that records what was shown and answers. Both the imaging
// layer and the forms use it; it knows no window of the program.
#pragma once

#include <QString>
#include <memory>

class QDialog;
class QWidget;

namespace platform {

// Results as the windows use them: OK is 1, Cancel is 2.
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

enum class Icon { None, Information, Warning, Error, Question };

struct FileDialogRequest {
    QString title;
    QString filter;        // "BMP|*.BMP|JPG|*.JPG"
    int filterIndex = 1;   // 1-based
    QString defaultExt;    // "BMP"
    QString fileName;      // initial name
    QString directory;
};

struct FileDialogAnswer {
    bool accepted = false;
    QString fileName;
    int filterIndex = 1;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // A plain message with an OK button.
    virtual void message(const QString& text, const QString& caption, Icon icon) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool askOkCancel(const QString& text, const QString& caption, Icon icon) = 0;
    virtual FileDialogAnswer openFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual FileDialogAnswer saveFile(QWidget* parent, const FileDialogRequest& request) = 0;
    // Shows a dialog modally and returns its result.
    virtual int showModal(QDialog* dialog) = 0;
    // Ends the program with the exit status (after the settings were written).
    virtual void quit(int status) = 0;
};

Prompter& prompter();
// Installs a prompter and returns the one it replaces.
std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> p);

// The real dialogs of the program.
std::unique_ptr<Prompter> makeWidgetPrompter();

// The caption of the application's error box and of plain message boxes.
QString applicationTitle();

}  // namespace platform

// The forms know the seam under their own namespace.
namespace ui {
using platform::applicationTitle;
using platform::FileDialogAnswer;
using platform::FileDialogRequest;
using platform::Icon;
using platform::makeWidgetPrompter;
using platform::ModalResult;
using platform::Prompter;
using platform::prompter;
using platform::setPrompter;
using enum platform::ModalResult;
}  // namespace ui
