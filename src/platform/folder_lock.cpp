/*
 * Holds an exclusive lock on a folder through an open descriptor; if opening or locking fails, fd_
 * stays -1.
 */
#include "platform/folder_lock.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

FolderLock::FolderLock(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    // O_CLOEXEC keeps a program started from here from inheriting the descriptor and prolonging
    // the lock.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

}  // namespace platform
