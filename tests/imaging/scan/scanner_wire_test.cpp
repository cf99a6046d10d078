// The records between the program and its scanner process: what a broken or foreign
// scanner process could send is refused without a crash and without a large allocation.
#include "imaging/scan/scanner_wire.h"

#include "imaging/images/memory_limit.h"
#include "imaging/scan/scanner_client.h"
#include "imaging/scan/shared_page.h"
#include "support/devices.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sane/sane.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using imaging::sane::wire::Type;
namespace wire = imaging::sane::wire;

// A connected pair of local sockets: the tests send raw records into fd[1] and read them with
// wire::Receive from fd[0]. SOCK_SEQPACKET keeps record boundaries, so one send arrives as one
// record and a short record is not joined to the next. The destructor skips -1, so a test that
// closes an end early has to store -1 in its place.
struct Pair {
    int fd[2] = {-1, -1};
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fd), 0); }
    ~Pair()
    {
        for (int f : fd)
            if (f >= 0) close(f);
    }
};

// Lays out a header by hand: magic at byte 0, version at 4, type at 6, payload length at 8, all in
// host byte order. Nothing is checked, so a test can claim a length that its payload does not
// have.
QByteArray header(uint32_t magic, uint16_t version, uint16_t type, uint32_t length)
{
    QByteArray h(12, '\0');
    std::memcpy(h.data(), &magic, 4);
    std::memcpy(h.data() + 4, &version, 2);
    std::memcpy(h.data() + 6, &type, 2);
    std::memcpy(h.data() + 8, &length, 4);
    return h;
}

// The memory of a page as a scanner process makes it: a memfd of `bytes`, sealed or not.
int pageMemory(off_t bytes, bool sealed)
{
    // Without MFD_ALLOW_SEALING the kernel would refuse the seals added below.
    const int fd = memfd_create("test-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, bytes), 0);  // sparse: nothing is allocated
    // The two seals fix the size for good. Without them the sender could shrink the memory after
    // its size was checked, and reading a mapped page past the new end raises SIGBUS.
    if (sealed) fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    return fd;
}

// Builds the payload of a ScanDone record in its fixed order: status, page facts, a flag, and the
// page form only when the flag is set. The values go in unchecked, so contradictory answers can be
// built as well, such as a failure that carries a page.
QByteArray scanDone(int32_t status, bool hasPage, wire::PageForm form = {})
{
    wire::Writer w;
    w.i32(status);
    imaging::sane::ScanResult facts;
    wire::PutPageFacts(w, facts);
    w.u8(hasPage);
    if (hasPage) wire::Put(w, form);
    return w.bytes();
}

TEST(ScannerWire, RecordsThatAreNotOursAreRefused)
{
    const QByteArray good = header(wire::kMagic, wire::kVersion, uint16_t(Type::Progress), 4) + QByteArray(4, '\0');
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // A zero-length record reads as 0 bytes, just as a closed peer does, so "empty" is expected to
    // give Closed and not Malformed. In the last case header and payload agree on the length,
    // which leaves only the kMaxPayload limit to refuse it.
    const Case cases[] = {
        {"shorter than a header", good.left(7)},
        {"empty", QByteArray()},
        {"another magic", header(0x12345678, wire::kVersion, uint16_t(Type::Progress), 4) + QByteArray(4, '\0')},
        {"another version",
         header(wire::kMagic, wire::kVersion + 1, uint16_t(Type::Progress), 4) + QByteArray(4, '\0')},
        {"an unknown type", header(wire::kMagic, wire::kVersion, 999, 0)},
        {"a payload shorter than said",
         header(wire::kMagic, wire::kVersion, uint16_t(Type::Progress), 8) + QByteArray(4, '\0')},
        {"a payload longer than said", good + QByteArray(3, '\0')},
        {"an absurd length", header(wire::kMagic, wire::kVersion, uint16_t(Type::Progress), 0xffffffffu)},
        {"beyond the largest payload",
         header(wire::kMagic, wire::kVersion, uint16_t(Type::Devices), wire::kMaxPayload + 1) +
             QByteArray(qsizetype(wire::kMaxPayload) + 1, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair p;
        ASSERT_EQ(send(p.fd[1], c.bytes.constData(), size_t(c.bytes.size()), 0), c.bytes.size());
        wire::Message m;
        EXPECT_EQ(wire::Receive(p.fd[0], &m), c.bytes.isEmpty() ? wire::Received::Closed : wire::Received::Malformed);
    }
    {
        SCOPED_TRACE("the well-formed record, then the other end closed");
        Pair p;
        ASSERT_EQ(send(p.fd[1], good.constData(), size_t(good.size()), 0), good.size());
        close(p.fd[1]);
        // Keeps the destructor from closing the same number twice. A record queued before the
        // close can still be read, hence Message first and Closed second.
        p.fd[1] = -1;
        wire::Message m;
        EXPECT_EQ(wire::Receive(p.fd[0], &m), wire::Received::Message);
        EXPECT_EQ(m.type, Type::Progress);
        EXPECT_EQ(wire::Receive(p.fd[0], &m), wire::Received::Closed);
    }
}

TEST(ScannerWire, AnswersToAScanThatAreNotOursFailTheScan)
{
    imaging::SetUsableMemoryForTests(qint64(1) << 30);  // pages up to 256 MiB
    const qint64 limit = imaging::MaxImageBytes();
    // 100 × 50 grey pixels at 100 bytes a row need exactly 5000 bytes, so memory of 4999 is one
    // byte short.
    const wire::PageForm page{100, 50, int32_t(QImage::Format_Grayscale8), 100};
    struct Case {
        const char* what;
        QByteArray payload;
        int fd;  // sent with the record, -1 for none
    };
    // Memory is made large enough wherever it is not the point of the case: ARGB32 gets its 400 ×
    // 50 = 20000 bytes, and rows of 60 bytes need only 3000 of 5000. In the last case, with a
    // limit of 268435456, the height is 2982 + 8 = 2990 rows, or 269100000 bytes: over the limit,
    // yet within the memory supplied, which is 1 MiB more than the limit.
    const Case cases[] = {
        {"an empty payload", QByteArray(), -1},
        {"a truncated payload", scanDone(0, true, page).left(20), pageMemory(5000, true)},
        {"a status out of range", scanDone(-5, false), -1},
        {"a whole page without its memory", scanDone(0, true, page), -1},
        {"a failure with a page", scanDone(SANE_STATUS_IO_ERROR, true, page), pageMemory(5000, true)},
        {"an unknown format", scanDone(0, true, {100, 50, int32_t(QImage::Format_ARGB32), 400}),
         pageMemory(20000, true)},
        {"a side of zero", scanDone(0, true, {0, 50, int32_t(QImage::Format_Grayscale8), 0}), pageMemory(5000, true)},
        {"a negative height", scanDone(0, true, {100, -50, int32_t(QImage::Format_Grayscale8), 100}),
         pageMemory(5000, true)},
        {"rows shorter than the width", scanDone(0, true, {100, 50, int32_t(QImage::Format_Grayscale8), 60}),
         pageMemory(5000, true)},
        {"memory shorter than the page", scanDone(0, true, page), pageMemory(4999, true)},
        {"memory that may shrink", scanDone(0, true, page), pageMemory(5000, false)},
        // Absurd sizes, with memory as large as they claim (sparse, nothing is allocated).
        {"a page of 32767 × 32767 in colour", scanDone(0, true, {32767, 32767, int32_t(QImage::Format_RGB888), 98304}),
         pageMemory(off_t(98304) * 32767, true)},
        {"a page beyond the largest image",
         scanDone(0, true, {30000, int32_t(limit / 30000 / 3 + 8), int32_t(QImage::Format_RGB888), 90000}),
         pageMemory(off_t(limit) + (off_t(1) << 20), true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair p;
        ASSERT_TRUE(wire::Send(p.fd[1], Type::ScanDone, c.payload, c.fd));
        // The record in flight holds its own reference to the memory, so this copy can be closed
        // before the record is received.
        if (c.fd >= 0) close(c.fd);
        wire::Message m;
        // The record itself is well formed and has to pass here; the refusal must come from
        // ReadScanDone, which looks inside the payload.
        ASSERT_EQ(wire::Receive(p.fd[0], &m), wire::Received::Message);
        imaging::sane::ScanResult result;
        EXPECT_FALSE(imaging::sane::ReadScanDone(m, imaging::sane::Mode::Gray, &result));
        EXPECT_TRUE(result.image.isNull());
    }
    {
        SCOPED_TRACE("a whole page, to be sure the cases above fail for their own fault");
        Pair p;
        const int fd = pageMemory(5000, true);
        ASSERT_TRUE(wire::Send(p.fd[1], Type::ScanDone, scanDone(0, true, page), fd));
        close(fd);
        wire::Message m;
        ASSERT_EQ(wire::Receive(p.fd[0], &m), wire::Received::Message);
        imaging::sane::ScanResult result;
        EXPECT_TRUE(imaging::sane::ReadScanDone(m, imaging::sane::Mode::Gray, &result));
        EXPECT_EQ(result.status, imaging::sane::Status::Good);
        EXPECT_EQ(result.image.size(), QSize(100, 50));
    }
    imaging::SetUsableMemoryForTests(0);
}

// The program's own process never loads a SANE driver: the scans run in its scanner
// process, which has a process group of its own, no standard input and no display to
// connect to.
TEST(ScannerWire, DriversRunInAScannerProcessOfTheirOwn)
{
    testing_support::SaneSandbox sandbox;
    QString reason;
    if (!sandbox.setUp(&reason)) GTEST_SKIP() << reason.toStdString();
    // Set before the scanner process starts, because /proc/<pid>/environ shows the environment a
    // process was started with. With DISPLAY present here, its absence there means it was taken
    // out on the way.
    const testing_support::ScopedEnv display("DISPLAY", ":0");
    EXPECT_FALSE(imaging::sane::ListDevices().empty());
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    // Looked at only after ListDevices, when a driver loaded into this process would show among
    // its mapped files.
    EXPECT_FALSE(maps.readAll().contains("/sane/libsane-"));

    const int pid = imaging::sane::ScannerProcessId();
    ASSERT_GT(pid, 0);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // split starts after the last one. Then fields[0] is the state, fields[1] the parent and
    // fields[2] the process group.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    ASSERT_GT(fields.size(), 2);
    EXPECT_EQ(fields[1].toInt(), getpid());  // ours
    EXPECT_EQ(fields[2].toInt(), pid);       // the leader of its own group
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1/fd/0").arg(pid)));
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    const QList<QByteArray> variables = environ.readAll().split('\0');
    for (const QByteArray& v : variables)
        EXPECT_FALSE(v.startsWith("DISPLAY=") || v.startsWith("WAYLAND_DISPLAY=")) << v.constData();
    // The loop above would also pass on an empty list; finding this variable shows that the
    // environment was really read and that the sandbox's SANE configuration reached the process.
    EXPECT_TRUE(std::any_of(variables.begin(), variables.end(),
                            [](const QByteArray& v) { return v.startsWith("SANE_CONFIG_DIR="); }));
    // Comes last, since the /proc checks above need the process alive.
    imaging::sane::Shutdown();
    EXPECT_EQ(testing_support::ScannerProcesses(), 0);
}

}  // namespace
