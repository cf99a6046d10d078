// One running program per settings folder: an advisory lock on the folder itself, so that
// no file is left in it. The lock goes with the object, and with the process however it
// ends (a crash or a kill leaves no stale lock behind).
#pragma once

#include <QString>

namespace platform {

class FolderLock {
public:
    // Tries once, without waiting; held() says whether this process now has the folder.
    explicit FolderLock(const QString& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
