#include "imaging/scan/backend_threads.h"

#include "imaging/timed_wait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <iterator>
#include <sys/syscall.h>
#include <unistd.h>

namespace imaging::sane {

ThreadIds processThreads()
{
    ThreadIds ids;
    const QStringList names = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& n : names) ids.push_back(n.toInt());
    std::sort(ids.begin(), ids.end());
    return ids;
}

namespace {

// The state letter of a thread of this process ('R' running, 'S' asleep …); 0 when gone.
char threadState(int tid)
{
    QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = f.read(512);
    const int close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line[close + 2] : 0;
}

// True when a thread of this process is asleep in a call where a cancel is safe: any
// but a write (see above).
bool asleepWhereSafe(int tid)
{
    QFile f(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = f.read(64);  // the call's number and arguments, or "running"
    bool ok = false;
    const long call = line.left(line.indexOf(' ')).toLong(&ok);
    return ok && call >= 0 && call != SYS_write && call != SYS_writev;
}

}  // namespace

// The threads in `after` that are not in `before` (both sorted).
ThreadIds startedBetween(const ThreadIds& before, const ThreadIds& after)
{
    ThreadIds started;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(started));
    return started;
}

// True when every one of the backend's threads (except this one) is gone, or asleep
// where a cancel is safe as well.
bool backendThreadsAre(const ThreadIds& backend, Until until)
{
    const int self = int(gettid());
    for (int tid : backend) {
        if (tid == self) continue;
        const char state = threadState(tid);
        if (state == 0 || state == 'Z' || state == 'X') continue;
        if (until == Until::AsleepOrGone && state == 'S' && asleepWhereSafe(tid)) continue;
        return false;
    }
    return true;
}

// Waits, at most maxMs, until those threads are gone, or asleep where it is safe as well.
void waitForBackendThreads(const ThreadIds& backend, Until until, int maxMs)
{
    WaitUntil([&] { return backendThreadsAre(backend, until); }, maxMs, std::chrono::microseconds(200));
}

}  // namespace imaging::sane
