/*
 * Brings up the program's windows for a bench and supplies its measurements: elapsed time,
 * resident memory from /proc, and the state of the CUPS jobs. A WindowsOnDevices has to exist
 * first, since it creates the application whose events the job waits serve and the windows that
 * the benches drive. For a memory figure, ResetPeak comes before the work and StatusMiB after it.
 * The waits poll the server and process Qt events between polls, so the windows keep working
 * meanwhile.
 */
#include "bench_app.h"

#include "forms/main_window/frmmain.h"
#include "forms/main_window/startup.h"
#include "platform/prompter.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cups/cups.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace bench {

namespace {

// Answers in place of a user so that a run does not stop for one: questions get OK, file dialogs
// return an empty answer, and a request to quit is ignored. Messages go to stderr because the
// benches print their tables to stdout.
class PrintedMessages final : public ui::Prompter {
public:
    void message(const QString& text, const QString&, ui::Icon) override
    {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    }
    bool askOkCancel(const QString&, const QString&, ui::Icon) override { return true; }
    ui::FileDialogAnswer openFile(QWidget*, const ui::FileDialogRequest&) override { return {}; }
    ui::FileDialogAnswer saveFile(QWidget*, const ui::FileDialogRequest&) override { return {}; }
    int showModal(QDialog* d) override { return d->exec(); }
    void quit(int) override {}
};

// Before the application: the platform is chosen when it starts.
int& Offscreen(int& argc)
{
    // A platform already set in the environment wins. The caller's own argc is handed back by
    // reference because QApplication keeps that reference for its whole life.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

}  // namespace

WindowsOnDevices::WindowsOnDevices(int& argc, char** argv) : app_(Offscreen(argc), argv)
{
    app::InstallFontSubstitutions();
    ui::setPrompter(std::make_unique<PrintedMessages>());
    QDir::setCurrent(dir_.path());
    // The layer's scanner and printer choices go to a configuration of the run's own.
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
    // Created after the prompter, the folder and the configuration path are set, so that what the
    // windows say or read while being made already goes there.
    app::CreateLastingWindows();
    // Its ticks would otherwise run inside the waits, which process events.
    frmMain->Timer1->stop();
}

// The windows go first, while the application still exists; then the members are destroyed in
// reverse order, the temporary folder before the application.
WindowsOnDevices::~WindowsOnDevices() { app::DestroyLastingWindows(); }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double StatusMiB(const char* key, int pid)
{
    std::ifstream f(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    // A line such as "VmRSS:  204800 kB" gives 204800 / 1024 = 200 MiB; stod skips the blanks and
    // stops at the unit. No file or no such line gives 0.
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
    return 0;
}

int ScannerPid()
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number) continue;
        std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(f, line);
        // pid (comm) state ppid ...
        const auto close = line.rfind(')');
        // The name sits in brackets and may itself contain one, so the last bracket ends it. A
        // process that ended since the listing gives an empty line and is skipped.
        if (close == std::string::npos || line.find("(mirabo-scanner)") == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        // From "4242 (mirabo-scanner) S 4200" this reads S and 4200. Comparing the parent with
        // this process passes over the scanner of another run.
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == int(getpid())) return pid;
    }
    return 0;
}

void ResetPeak()
{
    // Linux takes 5 here as the request to reset the peak. The temporary stream closes at the end
    // of the statement, so the write is done before the next step.
    std::ofstream("/proc/self/clear_refs") << "5";
    if (const int scanner = ScannerPid()) std::ofstream("/proc/" + std::to_string(scanner) + "/clear_refs") << "5";
}

namespace {

// The newest job newer than `after`: its number and state; 0 for none. The private server
// keeps no history: a job it has done is gone from its list.
int NewerJob(int after, ipp_jstate_t* state)
{
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    // The bar rises with each hit: after 10, the ids 9, 12, 11 give 12. An empty list or a failed
    // query (-1) skips the loop and gives 0, with the state untouched.
    for (int i = 0; i < n; ++i)
        if (jobs[i].id > std::max(after, newest)) {
            newest = jobs[i].id;
            *state = jobs[i].state;
        }
    cupsFreeJobs(n, jobs);
    return newest;
}

// In IPP's numbering stopped, cancelled and aborted are 6 to 8 and completed is 9, hence the
// exception.
bool Failed(ipp_jstate_t state) { return state >= IPP_JSTATE_STOPPED && state != IPP_JSTATE_COMPLETED; }

}  // namespace

int NewestJobId()
{
    ipp_jstate_t state{};
    return NewerJob(0, &state);
}

bool WaitForJobClosed(int after, int timeoutMs, int* id)
{
    const auto t0 = Clock::now();
    *id = 0;
    for (;;) {
        ipp_jstate_t state{};
        const int job = NewerJob(after, &state);
        if (job) {
            *id = job;
            // Failure is tested before the hold, and the number is already stored, so the caller
            // knows which job failed.
            if (Failed(state)) return false;
            if (state != IPP_JSTATE_HELD) return true;
        } else if (*id) {
            return true;  // seen while its document came in, and done since
        }
        if (Ms(Clock::now() - t0) > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

bool WaitForJobDone(int id, int timeoutMs)
{
    const auto t0 = Clock::now();
    for (;;) {
        ipp_jstate_t state{};
        // For job 12 this asks for jobs above 11; 0 means that 12 has left the list, hence done.
        // The id has to be the newest job, as NewerJob reports just that one.
        if (NewerJob(id - 1, &state) != id || state == IPP_JSTATE_COMPLETED) return true;
        if (Failed(state)) return false;
        if (Ms(Clock::now() - t0) > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

bool WaitForJobsDone(int timeoutMs)
{
    const auto t0 = Clock::now();
    for (;;) {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(n, jobs);
        if (n <= 0) return true;
        if (Ms(Clock::now() - t0) > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // The pause spares the server from constant queries; the copy bench calls this outside its
        // timed spans.
        QThread::msleep(2);
    }
}

}  // namespace bench
