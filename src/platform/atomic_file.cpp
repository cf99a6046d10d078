#include "platform/atomic_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// A fresh name in `folder` that nobody can have prepared: random, and created with
// O_EXCL | O_NOFOLLOW, so an entry already there (a planted link too) is never opened.
int CreateTemporary(const QByteArray& folder, QByteArray& name)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 64; ++attempt) {
        QByteArray candidate = folder + "/mirabo-";
        for (int i = 0; i < 12; ++i) candidate += kLetters[QRandomGenerator::system()->bounded(36)];
        candidate += ".tmp";
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace

AtomicFile::AtomicFile(const QString& path) : target_(QFile::encodeName(path)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open()
{
    if (fd_ >= 0 || target_.isEmpty()) return false;
    struct stat old {};
    const bool exists = ::lstat(target_.constData(), &old) == 0;
    if (!exists && errno != ENOENT) return failed_ = true, false;
    if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return failed_ = true, false;
    fd_ = CreateTemporary(FolderOf(target_), temp_);
    if (fd_ < 0) return failed_ = true, false;
    if (exists && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 0777);
    failed_ = false;
    return true;
}

bool AtomicFile::write(const void* data, qint64 size)
{
    if (fd_ < 0 || failed_) return false;
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk or the file-size limit (EFBIG, with SIGXFSZ ignored).
            failed_ = true;
            return false;
        }
        p += n;
        size -= n;
    }
    return true;
}

void AtomicFile::cancel() { failed_ = true; }

bool AtomicFile::commit()
{
    if (fd_ < 0 || failed_) {
        discard();
        return false;
    }
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed || ::rename(temp_.constData(), target_.constData()) != 0) {
        discard();
        return false;
    }
    temp_.clear();
    return true;
}

void AtomicFile::discard()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
    temp_.clear();
    failed_ = true;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    AtomicFile file(path);
    return file.open() && file.write(bytes) && file.commit();
}

void RemoveStaleFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        ::unlink(name.constData());
}

}  // namespace platform
