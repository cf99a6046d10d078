// What the window-level fuzz targets share: one offscreen application for the whole run,
// a start directory of its own and the tests' scripted prompter in place of real dialogs,
// so that every message box of the program is recorded instead of waiting for a click.
#pragma once

#include "support/scripted_prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace fuzzing {

class Window {
public:
    Window()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "mirabo-fuzz";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        QDir::setCurrent(dir_.path());
        auto p = std::make_unique<testing_support::ScriptedPrompter>();
        prompter = p.get();
        ui::setPrompter(std::move(p));
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
    }

    testing_support::ScriptedPrompter* prompter = nullptr;

private:
    std::unique_ptr<QApplication> app_;
    QTemporaryDir dir_;
};

}  // namespace fuzzing
