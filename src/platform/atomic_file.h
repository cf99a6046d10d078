// Replacing a file in one step, so that a full disk, a file-size limit or a crash while
// writing never leaves a cut file in place of the earlier one, and a name planted in a
// shared folder never makes the program write somewhere else.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The bytes go to a new temporary file in the same folder, written unbuffered, so that a
// short write is seen at the write that made it and cancels the file; only a complete file
// is renamed over the old one at commit. Where the file system allows, the temporary file
// has no name until then (a program killed while writing leaves nothing); elsewhere it is
// created exclusively under a random name, and such names that a killed run left are
// removed at the next write in that folder. The rename
// replaces whatever entry has the name: a symbolic link there is replaced by the new
// regular file, never followed, so the link's target stays as it was. A name held by
// anything other than a regular file or a link (a folder, a pipe, a device) is refused.
// A file that replaces a regular file keeps its permissions; a new one gets the usual
// 0666 less the umask.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();  // an uncommitted temporary file is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; false when the name is refused or the folder takes no
    // new file.
    bool open();
    // Writes all `size` bytes; false (and the file cancelled) when fewer could be written.
    bool write(const void* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Gives up the file: commit then fails and the earlier file stays.
    void cancel();
    // Flushes the file to disk and renames it over the name; false, with the earlier file
    // left untouched, when anything failed since open().
    bool commit();

private:
    void discard();

    QByteArray target_;
    QByteArray temp_;
    int fd_ = -1;
    bool unnamed_ = false;  // the temporary file has no name yet
    bool failed_ = false;
};

// Writes `bytes` as the whole new content of `path` through an AtomicFile.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes);

// Removes the regular file or link of that name, as after a failed write whose earlier
// file would now describe something else. Other kinds of entry are left alone.
void RemoveStaleFile(const QString& path);

}  // namespace platform
