#include "platform/atomic_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The temporary goes in the target's own folder because rename() does not work across file
// systems. "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

constexpr char kTempPrefix[] = "mirabo-";
constexpr char kTempSuffix[] = ".tmp";

QByteArray RandomTempName(const QByteArray& folder)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray candidate = folder + "/" + kTempPrefix;
    for (int i = 0; i < 12; ++i) candidate += kLetters[QRandomGenerator::system()->bounded(36)];
    return candidate + kTempSuffix;
}

// A fresh name in `folder` that nobody can have prepared: random, and created with
// O_EXCL | O_NOFOLLOW, so an entry already there (a planted link too) is never opened.
int CreateTemporary(const QByteArray& folder, QByteArray& name)
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QByteArray candidate = RandomTempName(folder);
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Gives the unnamed file a fresh random name in `folder` (a link never replaces an entry,
// so nothing planted is followed). The file has no name until it is complete, so a program
// killed while writing leaves nothing behind.
bool LinkTemporary(int fd, const QByteArray& folder, QByteArray& name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QByteArray candidate = RandomTempName(folder);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno != EEXIST && ::linkat(fd, "", AT_FDCWD, candidate.constData(), AT_EMPTY_PATH) == 0)) {
            name = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Where the folder's file system has no unnamed files, a write killed part-way leaves its
// named temporary file: such files of this user that no running write holds (each write
// keeps a lock on its own) are removed at the next write in that folder.
void RemoveAbandonedTemporaries(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    const QByteArray prefix(kTempPrefix), suffix(kTempSuffix);
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (entry.size() != prefix.size() + 12 + suffix.size() || !entry.startsWith(prefix) || !entry.endsWith(suffix))
            continue;
        const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(dirFd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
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
    const QByteArray folder = FolderOf(target_);
    RemoveAbandonedTemporaries(folder);
    fd_ = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    unnamed_ = fd_ >= 0;
    if (!unnamed_) fd_ = CreateTemporary(folder, temp_);
    if (fd_ < 0) return failed_ = true, false;
    // Held while the write runs: a cleaner of another run leaves this file alone.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    if (exists && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 0777);
    failed_ = false;
    return true;
}

bool AtomicFile::write(const void* data, qint64 size)
{
    if (fd_ < 0 || failed_) return false;
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // A write may take only part of the data, so the loop goes on from where it stopped.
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
    // The complete file gets its name while the lock is still held, then replaces the old.
    const bool named = synced && (!unnamed_ || LinkTemporary(fd_, FolderOf(target_), temp_));
    const bool renamed = named && ::rename(temp_.constData(), target_.constData()) == 0;
    // The data is on disk already (fsync): closing has nothing left to report.
    ::close(fd_);
    fd_ = -1;
    if (!renamed) {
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
    // If a step fails, the later ones are skipped and the destructor removes the temporary.
    return file.open() && file.write(bytes) && file.commit();
}

void RemoveStaleFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // A link is removed itself, not its target; folders and devices are left alone.
    if (::lstat(name.constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        ::unlink(name.constData());
}

}  // namespace platform
