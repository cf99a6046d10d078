// Helpers of the device tests: a private copy of the SANE test configuration, a scripted
// prompter for the layer's dialogs, the jobs of a CUPS queue, and what the driverless
// printer received.
#pragma once

#include "platform/prompter.h"
#include "support/scripted_prompter.h"

#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace testing_support {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray name_;
    std::optional<QByteArray> old_;
};

// A SANE configuration of its own for one test, copied from $SANE_CONFIG_DIR (the one
// scripts/sane-test-config writes), and a configuration folder of its own for the layer's
// scanner.conf. The SANE session is ended before and after, so each test starts afresh.
// SANE keeps the configuration folders it found for the life of the process, so the
// folder is the same for every test of a process and only its files are written anew.
class SaneSandbox {
public:
    // False (and a reason) when $SANE_CONFIG_DIR is not set.
    bool setUp(QString* reason);
    ~SaneSandbox();

    QString saneDir() const;
    // Replaces lines of test.conf by key ("geometry_max" → "geometry_max 200.0") and
    // restarts the session so that the backend reads them.
    void setTestConf(const std::vector<std::pair<QString, QString>>& lines);
    void setDllConf(const QString& text);

private:
    QString root_;
    std::unique_ptr<ScopedEnv> sane_;
    std::unique_ptr<ScopedEnv> config_;
};

// Installs a scripted prompter for the life of the object.
class PrompterScope {
public:
    PrompterScope();
    ~PrompterScope();
    // Modal dialogs are rejected unless the test answers them (script().onModal).
    ScriptedPrompter& script() { return *script_; }

private:
    ScriptedPrompter* script_;
    std::unique_ptr<ui::Prompter> old_;
};

// The jobs CUPS has not finished on a queue (every queue when it is empty).
int ActiveJobs(const QString& queue);

// Clicks the cancel button of the first progress window that shows, for its life.
class CancelWhenShown {
public:
    CancelWhenShown();
    CancelWhenShown(const CancelWhenShown&) = delete;
    CancelWhenShown& operator=(const CancelWhenShown&) = delete;
    bool clicked = false;
    QElapsedTimer clock;     // from the click
    QString title, message;  // what the window showed when it was clicked

private:
    QTimer poll_;
};

// One page of a PWG raster file as the IPP printer received it: the header's sheet,
// resolution, copies and orientation, the box of its dark pixels in millimetres from the
// page's top-left corner, and the share of the page's pixels that are dark.
struct RasterPage {
    QSizeF pageSizePt;
    QString sizeName;      // the header's media name ("iso_a4_210x297mm")
    int copies = 0;
    int orientation = 0;
    bool duplex = false;   // printed on both sides of the sheet
    bool tumble = false;   // the back turned over the short edge
    int widthPx = 0, heightPx = 0;
    double xdpi = 0, ydpi = 0;
    QRectF darkBoxMm;
    double darkShare = 0;
};
std::vector<RasterPage> ReadPwgRaster(const QString& path);
// The job files the IPP printer kept in its spool folder, newest last.
QStringList SpoolFiles(const QString& spool);
// Waits until a new job file (not in `before`) is complete in the spool; empty on timeout.
QString WaitForSpoolFile(const QString& spool, const QStringList& before, int timeoutMs);

}  // namespace testing_support
