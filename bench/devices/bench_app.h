// The ground the benches on real devices share: the program's windows under Qt's
// offscreen platform, their messages printed instead of shown, and the settings and the
// scanner choice in a temporary folder of the run's own. The scanners and the printer are
// SANE's virtual devices and the private CUPS queue that scripts/bench-copy sets up.
#pragma once

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <chrono>

namespace bench {

class WindowsOnDevices {
public:
    WindowsOnDevices(int& argc, char** argv);  // the windows made, the main window's timer stopped
    ~WindowsOnDevices();                       // the windows destroyed
    WindowsOnDevices(const WindowsOnDevices&) = delete;
    WindowsOnDevices& operator=(const WindowsOnDevices&) = delete;

    // A file of that name in the run's temporary folder.
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QApplication app_;
    QTemporaryDir dir_;
};

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d);

// The process's resident memory ("VmRSS:") or its peak ("VmHWM:"), in MiB; with a pid,
// that process's (0 when it is gone).
double StatusMiB(const char* key, int pid = 0);
// The program's scanner process (a child named mirabo-scanner), 0 while there is none.
int ScannerPid();
// Sets the peak to the present resident memory, in this process and its scanner process.
void ResetPeak();

// The private CUPS server's jobs: the number of the newest (0 for none); a wait, while the
// window's events are served, until a job newer than `after` is closed (its document
// complete: CUPS holds a job while its document comes in), which gives its number; a wait
// until that job is done. False after the time limit, or when the job failed.
int NewestJobId();
bool WaitForJobClosed(int after, int timeoutMs, int* id);
bool WaitForJobDone(int id, int timeoutMs);
// Waits until CUPS has finished every job, so that the next figure starts on a quiet
// server.
bool WaitForJobsDone(int timeoutMs);

}  // namespace bench
