// The program's side of the scanner process: it is started on first need from a thread
// that lives as long as the program (the kernel ends it when that thread's process
// ends), asked one request at a time, and ended when it does not answer a cancel in
// time, dies, or sends what is not a message of ours.
#include "imaging/scan/scanner_client.h"

#include "imaging/images/memory_limit.h"
#include "imaging/scan/scan_frame.h"
#include "imaging/scan/scanner_wire.h"
#include "imaging/scan/shared_page.h"
#include "platform/debug_log.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace imaging::sane {

namespace {

using wire::Type;

// Runs `work` on one thread kept for the whole run: a child forked there is ended by the
// kernel when the program ends, not when a worker thread does.
void onSpawnerThread(const std::function<void()>& work)
{
    struct Spawner {
        std::mutex lock;
        std::condition_variable changed;
        const std::function<void()>* work = nullptr;
        bool done = false;
    };
    static auto* s = [] {
        auto* created = new Spawner;
        std::thread([created] {
            std::unique_lock g(created->lock);
            for (;;) {
                created->changed.wait(g, [created] { return created->work != nullptr; });
                (*created->work)();
                created->work = nullptr;
                created->done = true;
                created->changed.notify_all();
            }
        }).detach();
        return created;
    }();
    static std::mutex one;  // one spawn at a time
    std::lock_guard o(one);
    std::unique_lock g(s->lock);
    s->done = false;
    s->work = &work;
    s->changed.notify_all();
    s->changed.wait(g, [] { return s->done; });
}

// The scanner executable: beside the program (a build tree), else where the package puts
// it, relative to the program so that the installed tree can move.
QByteArray scannerPath()
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString dir = QFileInfo(self).absolutePath();
    for (const QString& candidate :
         {dir + QStringLiteral("/mirabo-scanner"), dir + QStringLiteral("/../libexec/mirabo/mirabo-scanner")}) {
        if (QFileInfo(candidate).isExecutable()) return QFileInfo(candidate).absoluteFilePath().toLocal8Bit();
    }
    return {};
}

struct Process {
    pid_t pid = -1;
    int socket = -1;
    int generation = 0;     // which start of the process, for its pages' releases
    bool settling = false;  // it has answered and settles its device (Idle to come)
};

std::mutex& requestLock()
{
    static std::mutex m;
    return m;
}
// Changed with requestLock and sendLock held; read with either.
Process process;
std::atomic<int> runningPid{0};  // for tests
int generations = 0;

// Every record to the process is sent with this held: a page's release comes from any
// thread, when the program lets go of its image.
std::mutex sendLock;

bool sendToProcess(Type type, const QByteArray& payload)
{
    std::lock_guard g(sendLock);
    return wire::Send(process.socket, type, payload);
}

// The program is done with a page of that start of the process: its memory may take the
// next page.
void releasePage(int generation, int32_t buffer)
{
    std::lock_guard g(sendLock);
    if (process.pid <= 0 || process.generation != generation) return;
    wire::Writer w;
    w.i32(buffer);
    wire::Send(process.socket, Type::Release, w.bytes());
}

std::mutex overridesLock;
std::vector<std::pair<QString, QString>>& overrides()
{
    static std::vector<std::pair<QString, QString>> o;
    return o;
}

// The process has ended and is reaped; its socket is closed by end().
void reaped()
{
    std::lock_guard g(sendLock);
    process.pid = -1;
}

// Starts the scanner process: its socket as descriptor 3, standard input closed, a
// process group of its own, the parent's death its own, and no display to connect to.
bool start()
{
    if (process.pid > 0) return true;
    const QByteArray path = scannerPath();
    if (path.isEmpty()) {
        qCWarning(lcMirabo) << "the scanner process mirabo-scanner is not installed";
        return false;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    // Above the descriptors the child sets up, so that its dup2 never meets it.
    const int childEnd = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    ::close(pair[1]);
    if (childEnd < 0) {
        ::close(pair[0]);
        return false;
    }
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray v(*e);
        if (v.startsWith("DISPLAY=") || v.startsWith("WAYLAND_DISPLAY=") || v.startsWith("XAUTHORITY=")) continue;
        env.push_back(v);
    }
    std::vector<char*> envp;
    for (QByteArray& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    QByteArray serve("--serve");
    char* argv[] = {const_cast<char*>(path.constData()), serve.data(), nullptr};
    const pid_t parent = getpid();
    pid_t pid = -1;
    onSpawnerThread([&] {
        pid = fork();
        if (pid != 0) return;
        // The child: only calls that are safe after a fork, up to the exec.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        ::close(0);
        if (dup2(childEnd, 3) != 3) _exit(127);
        close_range(4, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv, envp.data());
        _exit(127);
    });
    ::close(childEnd);
    if (pid < 0) {
        ::close(pair[0]);
        return false;
    }
    std::lock_guard g(sendLock);
    process = {pid, pair[0], ++generations};
    runningPid.store(pid);
    return true;
}

// Ends the scanner process (at once when `politely` is false) and reaps it.
void end(bool politely)
{
    if (process.pid <= 0) return;
    if (politely && sendToProcess(Type::Exit, {})) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000) {
            if (waitpid(process.pid, nullptr, WNOHANG) == process.pid) {
                reaped();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (process.pid > 0) {
        // Its process group: whatever a driver started goes with it.
        kill(-process.pid, SIGKILL);
        kill(process.pid, SIGKILL);
        while (waitpid(process.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    std::lock_guard g(sendLock);
    ::close(process.socket);
    process = {};
    runningPid.store(0);
}

// The scanner process broke off: it is ended, and the request fails.
void lost(const char* why)
{
    qCWarning(lcMirabo) << "the scanner process is ended:" << why;
    end(false);
}

// The next answer of the scanner process, its reports of progress taken on the way. A
// cancel of the request is passed on once; from then on the process has
// kAnswerAfterCancelMs to answer. False when the process is gone or did not answer in
// time, or when what came is not a message.
bool nextAnswer(ScanProgress& progress, wire::Message* m, bool* cancelSent, QElapsedTimer& sinceCancel)
{
    for (;;) {
        if (progress.cancelled.load() && !*cancelSent) {
            *cancelSent = true;
            sinceCancel.start();
            if (!sendToProcess(Type::Cancel, {})) return false;
        }
        if (*cancelSent && sinceCancel.elapsed() >= kAnswerAfterCancelMs) return false;
        pollfd p{process.socket, POLLIN, 0};
        const int n = poll(&p, 1, 20);
        if (n < 0 && errno != EINTR) return false;
        if (n <= 0) {
            if (waitpid(process.pid, nullptr, WNOHANG) == process.pid) {
                reaped();
                return false;
            }
            continue;
        }
        if (wire::Receive(process.socket, m) != wire::Received::Message) return false;
        if (m->type != Type::Progress) return true;
        wire::Reader r(m->payload);
        const int permille = r.i32(-1, 1000);
        if (!r.done()) return false;
        progress.permille.store(permille);
    }
}

// The scanner process, started if need be and settled after its last request: one that
// does not come back from settling its device within kAnswerAfterCancelMs (a driver hung
// in its stop or close) is ended, and another started.
bool ready()
{
    if (process.pid > 0 && process.settling) {
        ScanProgress none;
        bool bounded = true;  // as after a cancel
        QElapsedTimer clock;
        clock.start();
        wire::Message m;
        if (!nextAnswer(none, &m, &bounded, clock) || m.type != Type::Idle)
            lost("it did not come back from its last request");
        else
            process.settling = false;
    }
    return start();
}

// A request with its one answer of the type expected (device list, sources).
bool ask(Type type, const QByteArray& payload, Type answer, wire::Message* m)
{
    if (!ready()) return false;
    if (!sendToProcess(type, payload)) {
        lost("its socket is closed");
        return false;
    }
    ScanProgress none;
    bool cancelSent = false;
    QElapsedTimer clock;
    if (!nextAnswer(none, m, &cancelSent, clock) || m->type != answer) {
        lost("no answer");
        return false;
    }
    process.settling = true;
    return true;
}

QByteArray requestPayload(const ScanRequest& request)
{
    std::lock_guard g(overridesLock);
    wire::Writer w;
    wire::Put(w, request, overrides(), MaxImageBytes() * 4);  // the usable memory, set or measured
    return w.bytes();
}

// The page of a message, in the form of the mode asked for; false when the message is
// not one of ours. A page that the machine cannot map is TooLarge.
bool takePage(const wire::Message& m, const wire::PageForm& form, Mode mode, ScanResult* out)
{
    bool malformed = true;
    const int generation = process.generation;
    const int32_t buffer = form.buffer;
    const QImage page = MapPage(m.fd, form, &malformed, [generation, buffer] { releasePage(generation, buffer); });
    if (page.isNull()) {
        if (malformed) return false;
        out->status = Status::TooLarge;
        return true;
    }
    out->image = ToModeImage(page, mode);
    out->status = out->image.isNull() ? Status::Unsupported : Status::Good;
    return true;
}

}  // namespace

bool ReadScanDone(const wire::Message& m, Mode mode, ScanResult* result)
{
    wire::Reader r(m.payload);
    const int32_t status = r.i32(0, kLargestStatus);
    wire::GetPageFacts(r, result);
    const bool hasPage = r.u8() != 0;
    const wire::PageForm form = hasPage ? wire::GetPageForm(r) : wire::PageForm{};
    if (!r.done() || hasPage != (status == int32_t(Status::Good)) || (hasPage && m.fd.get() < 0)) return false;
    if (!hasPage) {
        result->status = Status(status);
        return true;
    }
    return takePage(m, form, mode, result);
}

std::vector<DeviceInfo> ListDevices()
{
    std::lock_guard g(requestLock());
    wire::Message m;
    if (!ask(Type::ListDevices, {}, Type::Devices, &m)) return {};
    wire::Reader r(m.payload);
    const int32_t count = r.i32(0, int32_t(wire::kMaxItems));
    std::vector<DeviceInfo> out;
    for (int32_t i = 0; i < count && r.ok(); ++i) out.push_back(wire::GetDevice(r));
    if (!r.done()) {
        lost("a device list that is not one");
        return {};
    }
    return out;
}

std::vector<OfferedSource> OfferedSourcesOf(const DeviceInfo& device)
{
    std::lock_guard g(requestLock());
    wire::Writer w;
    wire::Put(w, device);
    wire::Message m;
    if (!ask(Type::Sources, w.bytes(), Type::SourceList, &m)) return {};
    wire::Reader r(m.payload);
    const int32_t count = r.i32(0, 3);
    std::vector<OfferedSource> out;
    for (int32_t i = 0; i < count && r.ok(); ++i) {
        OfferedSource s;
        s.source = Source(r.i32(int32_t(Source::Flatbed), int32_t(Source::FeederDuplex)));
        s.driverName = r.text();
        out.push_back(std::move(s));
    }
    if (!r.done()) {
        lost("a list of sources that is not one");
        return {};
    }
    return out;
}

std::vector<Source> SourcesOf(const DeviceInfo& device)
{
    std::vector<Source> out;
    for (const OfferedSource& s : OfferedSourcesOf(device)) out.push_back(s.source);
    return out;
}

ScanResult Scan(const ScanRequest& request, ScanProgress& progress)
{
    std::lock_guard g(requestLock());
    ScanResult result;
    result.status = Status::Abandoned;
    auto fail = [&](const char* why) {
        lost(why);
        result = ScanResult{};
        result.status = Status::Abandoned;
    };
    if (!ready()) {
        result.status = Status::NoDevice;
    } else if (!sendToProcess(Type::Scan, requestPayload(request))) {
        fail("its socket is closed");
    } else {
        wire::Message m;
        bool cancelSent = false;
        QElapsedTimer sinceCancel;
        if (!nextAnswer(progress, &m, &cancelSent, sinceCancel)) {
            fail(cancelSent ? "no answer to a cancel" : "it is gone");
        } else if (m.type != Type::ScanDone) {
            fail("an answer out of turn");
        } else {
            process.settling = true;
            if (!ReadScanDone(m, request.mode, &result)) fail("a result that is not one");
        }
    }
    progress.permille.store(1000);
    return result;
}

FeederResult ScanFeeder(const ScanRequest& request, ScanProgress& progress,
                        const std::function<bool(ScanResult&&)>& page)
{
    std::lock_guard g(requestLock());
    FeederResult out;
    if (!ready()) return out;
    if (!sendToProcess(Type::Feeder, requestPayload(request))) {
        lost("its socket is closed");
        out.status = Status::Abandoned;
        return out;
    }
    bool cancelSent = false;
    QElapsedTimer sinceCancel;
    int handed = 0;
    Status failure = Status::Good;  // a page that could not be made: the stack's status
    for (;;) {
        wire::Message m;
        if (!nextAnswer(progress, &m, &cancelSent, sinceCancel)) {
            lost(cancelSent ? "no answer to a stop" : "it is gone");
            out.status = Status::Abandoned;
            break;
        }
        wire::Reader r(m.payload);
        if (m.type == Type::FeederDone) {
            const int32_t status = r.i32(0, kLargestStatus);
            r.i32(0, std::numeric_limits<int32_t>::max());
            if (!r.done()) {
                lost("a result that is not one");
                out.status = Status::Abandoned;
                break;
            }
            out.status = failure != Status::Good ? failure : Status(status);
            process.settling = true;
            break;
        }
        if (m.type != Type::Page) {
            lost("an answer out of turn");
            out.status = Status::Abandoned;
            break;
        }
        ScanResult result;
        wire::GetPageFacts(r, &result);
        const wire::PageForm form = wire::GetPageForm(r);
        if (!r.done() || !takePage(m, form, request.mode, &result)) {
            lost("a page that is not one");
            out.status = Status::Abandoned;
            break;
        }
        bool go = false;
        if (result.status == Status::Good) {
            ++handed;
            go = page(std::move(result));
        } else {
            failure = result.status;
        }
        wire::Writer w;
        w.u8(go);
        if (!sendToProcess(Type::Continue, w.bytes())) {
            lost("its socket is closed");
            out.status = Status::Abandoned;
            break;
        }
    }
    out.pages = handed;
    return out;
}

void CancelScan(ScanProgress& progress) { progress.cancelled.store(true); }

int ScannerProcessId() { return runningPid.load(); }

void Shutdown()
{
    std::lock_guard g(requestLock());
    end(true);
}

void SetOptionOverrides(std::vector<std::pair<QString, QString>> o)
{
    std::lock_guard g(overridesLock);
    overrides() = std::move(o);
}

}  // namespace imaging::sane
