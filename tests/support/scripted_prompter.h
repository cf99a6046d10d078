// A prompter for tests: records every message and question, answers from a script, and
// runs modal dialogs without a nested event loop.
#pragma once

#include "platform/prompter.h"

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>

namespace testing_support {

struct Shown {
    QString text;
    QString caption;
};

class ScriptedPrompter final : public ui::Prompter {
public:
    std::vector<Shown> messages;         // plain messages and errors, in order
    std::vector<Shown> questions;        // OK/Cancel questions, in order
    std::deque<bool> answers;            // answers to questions (default: OK)
    std::deque<ui::FileDialogAnswer> fileAnswers;  // answers to file dialogs (default: cancel)
    std::vector<ui::FileDialogRequest> fileRequests;
    // Called while a modal dialog is shown; the dialog's result is what it holds after.
    std::deque<std::function<void(QDialog*)>> modalScripts;
    std::vector<QDialog*> modalsShown;
    // When set, answers every modal dialog itself, without showing it.
    std::function<int(QDialog*)> onModal;
    // When set, runs at every message before it is recorded: the state at the moment the
    // user reads it.
    std::function<void()> beforeMessage;
    // When set, runs at every question before it is answered.
    std::function<void()> beforeQuestion;
    int quitCalls = 0;
    int lastQuitStatus = -1;

    void message(const QString& text, const QString& caption, ui::Icon) override
    {
        if (beforeMessage) beforeMessage();
        messages.push_back({text, caption});
    }
    bool askOkCancel(const QString& text, const QString& caption, ui::Icon) override
    {
        if (beforeQuestion) beforeQuestion();
        questions.push_back({text, caption});
        if (answers.empty()) return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    ui::FileDialogAnswer openFile(QWidget*, const ui::FileDialogRequest& r) override { return file(r); }
    ui::FileDialogAnswer saveFile(QWidget*, const ui::FileDialogRequest& r) override { return file(r); }
    int showModal(QDialog* dialog) override
    {
        modalsShown.push_back(dialog);
        if (onModal) return onModal(dialog);
        dialog->setResult(0);
        dialog->show();
        if (!modalScripts.empty()) {
            auto script = std::move(modalScripts.front());
            modalScripts.pop_front();
            script(dialog);
        }
        const int r = dialog->result();
        dialog->hide();
        return r;
    }
    void quit(int status) override
    {
        ++quitCalls;
        lastQuitStatus = status;
    }

    QStringList messageTexts() const
    {
        QStringList l;
        for (const auto& m : messages) l << m.text;
        return l;
    }

private:
    ui::FileDialogAnswer file(const ui::FileDialogRequest& r)
    {
        fileRequests.push_back(r);
        if (fileAnswers.empty()) return {};
        auto a = fileAnswers.front();
        fileAnswers.pop_front();
        return a;
    }
};

}  // namespace testing_support
