// Files in the tests: reading and writing whole files, and a limit on the size of the
// files the process writes, which makes a write fail as a full disk does (also for root,
// whom a read-only folder does not stop).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <csignal>
#include <sys/resource.h>

namespace testing_support {

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The limit ignores SIGXFSZ while it holds, unless told to leave the signal as the
// program set it (to see that the program itself keeps the signal from ending it).
class FileSizeLimit {
public:
    enum class Signal { Ignored, AsTheProgramSetIt };
    explicit FileSizeLimit(rlim_t bytes, Signal signal = Signal::Ignored)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        sigaction(SIGXFSZ, nullptr, &oldAction_);
        if (signal == Signal::Ignored) std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    rlimit old_{};
    struct sigaction oldAction_ {};
    bool active_ = false;
};

}  // namespace testing_support
