// Opening files to read them: only regular files are read. A named pipe or a device under
// a file's name would block the open or the read for good, so the open never waits and
// anything but a regular file counts as a file that cannot be opened.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// A read-only descriptor of the regular file at `path` (links followed), or -1.
int OpenRegularFile(const QString& path);

// Reads at most `limit` bytes from the start of the regular file at `path`; false when it
// is no regular file or cannot be read.
bool ReadRegularFile(const QString& path, qint64 limit, QByteArray& bytes);

}  // namespace platform
