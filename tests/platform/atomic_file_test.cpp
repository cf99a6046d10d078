// The atomic write run as a user other than the one who planted a link in a shared folder
// (sticky and world-writable, as /tmp is). The write replaces the name instead of
// following it; in such a folder only an entry's owner may replace it, so a link of
// somebody else's cannot be replaced, and the write must fail with the outside file left
// as it was.
#include "platform/atomic_file.h"

#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::ReadAll;

// Two users that are neither root nor each other; no account needs to exist for them.
constexpr uid_t kWriter = 61001;
constexpr uid_t kPlanter = 61002;

enum class Outcome { Written, Refused, NotSwitched };

// The write done by a child process that has become `uid` (groups dropped as well).
Outcome WriteAs(uid_t uid, const QString& path, const QByteArray& bytes)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(3);
        ::_exit(platform::WriteFileAtomically(path, bytes) ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return Outcome::NotSwitched;
    switch (WEXITSTATUS(status)) {
    case 0:
        return Outcome::Written;
    case 1:
        return Outcome::Refused;
    default:
        return Outcome::NotSwitched;
    }
}

QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

struct stat Lstat(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(Encoded(path).constData(), &st), 0) << path.toStdString();
    return st;
}

TEST(AtomicFileAsAnotherUser, ALinkOfSomebodyElsesInAStickyFolderIsNeitherFollowedNorReplaced)
{
    if (::geteuid() != 0) GTEST_SKIP() << "the write runs as other users, and only root can switch to them";
    // The shared folder, and the writer's own file outside it that a followed link would
    // overwrite.
    QTemporaryDir shared, outside;
    ASSERT_TRUE(shared.isValid() && outside.isValid());
    ASSERT_EQ(::chmod(Encoded(shared.path()).constData(), 01777), 0);
    const QString target = QDir(outside.path()).filePath(QStringLiteral("own.ini"));
    ASSERT_TRUE(testing_support::WriteAll(target, "outside"));
    for (const QString& p : {outside.path(), target}) ASSERT_EQ(::chown(Encoded(p).constData(), kWriter, kWriter), 0);

    const struct {
        const char* name;
        uid_t linkOwner;
        Outcome outcome;
    } cases[] = {
        // Somebody else's link: the kernel refuses to replace it, and the write fails.
        {"a link planted by another user", kPlanter, Outcome::Refused},
        // The writer's own link becomes a plain file, its target untouched (this also shows
        // that the writer reaches the folder and the target).
        {"the writer's own link", kWriter, Outcome::Written},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QDir(shared.path()).filePath(QStringLiteral("ミラボ.ini"));
        QFile::remove(name);
        ASSERT_EQ(::symlink(Encoded(target).constData(), Encoded(name).constData()), 0);
        ASSERT_EQ(::lchown(Encoded(name).constData(), c.linkOwner, c.linkOwner), 0);

        const Outcome outcome = WriteAs(kWriter, name, "written");
        if (outcome == Outcome::NotSwitched) GTEST_SKIP() << "a child process could not become user " << kWriter;
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(ReadAll(target), "outside");
        const struct stat st = Lstat(name);
        if (c.outcome == Outcome::Refused) {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(st.st_uid, c.linkOwner);
            EXPECT_EQ(QFile::symLinkTarget(name), target);
        } else {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, kWriter);
            EXPECT_EQ(ReadAll(name), "written");
        }
        // No temporary file is left behind either way.
        EXPECT_EQ(QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("ミラボ.ini")});
    }
}

QStringList Entries(const QString& folder)
{
    QStringList out = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    out.sort();
    return out;
}

// A program killed in the middle of a save (a large image takes seconds) leaves no
// temporary file in the folder: until it is complete the file has no name.
TEST(AtomicFile, AWriteKilledPartWayLeavesNothingInTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = QDir(dir.path()).filePath(QStringLiteral("copy1.BMP"));
    ASSERT_TRUE(testing_support::WriteAll(name, "earlier"));
    const pid_t pid = ::fork();
    if (pid == 0) {
        platform::AtomicFile file(name);
        if (!file.open() || !file.write(QByteArray(1 << 20, 'x'))) ::_exit(1);
        ::kill(::getpid(), SIGKILL);  // no destructor runs, as when the program is killed
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("copy1.BMP")});
    EXPECT_EQ(ReadAll(name), "earlier");
}

// What a killed run left under a temporary name (a file system without unnamed files) is
// removed at the next write in that folder; a temporary file that a running write holds,
// another user's, and any other name stay.
TEST(AtomicFile, TheNextWriteRemovesOnlyTheAbandonedTemporaryFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    const auto put = [&](const char* entry) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(entry));
        EXPECT_TRUE(testing_support::WriteAll(path, "left"));
        return path;
    };
    put("mirabo-abandoned001.tmp");
    const QString held = put("mirabo-stillwriting.tmp");
    const QString others = put("mirabo-otheruser001.tmp");
    put("mirabo-short.tmp");
    put("notes.tmp");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(Encoded(others).constData(), kPlanter, kPlanter), 0);
    }
    // A write of this run or another holds a lock on its file while it runs.
    const int holder = ::open(Encoded(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    ASSERT_TRUE(platform::WriteFileAtomically(QDir(folder).filePath(QStringLiteral("ミラボ.ini")), "new"));
    QStringList expected{QStringLiteral("mirabo-short.tmp"), QStringLiteral("mirabo-stillwriting.tmp"),
                         QStringLiteral("notes.tmp"), QStringLiteral("ミラボ.ini")};
    if (root) expected << QStringLiteral("mirabo-otheruser001.tmp");
    expected.sort();
    EXPECT_EQ(Entries(folder), expected);
    ::close(holder);
}

}  // namespace
