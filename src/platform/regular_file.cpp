/*
 * Opens without waiting, asks the open descriptor for its type and hands it on only for a regular
 * file. Reading builds on that and collects up to a limit of bytes.
 */
#include "platform/regular_file.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// The caller owns the returned descriptor and closes it.
int OpenRegularFile(const QString& path)
{
    // Non-blocking: opening a pipe for reading would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// When the open fails, `bytes` is left as it was. After a read error it holds what arrived before
// it.
bool ReadRegularFile(const QString& path, qint64 limit, QByteArray& bytes)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    bytes.resize(qsizetype(limit));
    qint64 got = 0;
    bool ok = true;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(limit - got));
        // A signal cut the read short before any byte came, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    bytes.resize(qsizetype(got));
    return ok;
}

}  // namespace platform
