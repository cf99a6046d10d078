// A fixture that starts the program's four lasting windows in a temporary start
// directory, with a scripted prompter, and destroys them after each test.
#pragma once

#include "support/scripted_prompter.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace testing_support {

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file into the start directory (bytes as given).
    void writeSettings(const QByteArray& bytes);
    // The settings file the program wrote into the start directory.
    QByteArray writtenSettings() const;
    // Creates the four windows (runs the main window's creation sequence).
    void start();
    QString startDir() const { return dir_.path(); }

    ScriptedPrompter* prompter = nullptr;

private:
    QTemporaryDir dir_;
    QString oldCwd_;
    std::unique_ptr<ui::Prompter> oldPrompter_;
    bool started_ = false;
};

// The four windows started before each test over the settings file of a first run.
class StartedAppFixture : public AppFixture {
protected:
    void SetUp() override;
};

// The main window's four buttons that work on a held image (a copy enables them).
std::vector<QWidget*> ImageButtons();

// The main window holds a copy as the copy handlers leave it: the acquired image, the
// processed one (the same pixels unless given) and the image buttons enabled. The images
// it held before are released.
void HoldCopy(const QImage& scanned, bool mono = false, const QImage& processed = QImage());

// A settings line as the program writes it (CP932, with its trailer): the given fields,
// numbered from 1, over the line of a first run.
QByteArray SettingsBytes(const std::vector<std::pair<int, const char*>>& fields);

// The default settings line of a first run, CP932.
QByteArray DefaultSettingsBytes();

}  // namespace testing_support
