#include "imaging/scan/scanner_process.h"

#include "imaging/images/memory_limit.h"
#include "imaging/scan/sane_driver.h"
#include "imaging/scan/scan_rows.h"
#include "imaging/scan/scanner_wire.h"
#include "imaging/scan/shared_page.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace imaging::sane {

namespace {

using wire::Type;

// What the socket's listener shares with the thread that calls SANE.
struct Link {
    int socket = -1;
    std::mutex sendLock;   // one record at a time from either thread
    bool running = false;  // a request is being served: progress is reported (sendLock)

    std::mutex lock;
    std::condition_variable changed;
    std::deque<wire::Message> requests;
    std::deque<bool> replies;  // Continue after a page of a stack
    ScanProgress progress;     // of the request being served

    bool send(Type type, const QByteArray& payload, int fd = -1)
    {
        std::lock_guard g(sendLock);
        return wire::Send(socket, type, payload, fd);
    }
};

// Reads the program's records: a cancel reaches the scan at once, the rest wait their
// turn. A closed end, or a record that cannot be read, ends the process: the program
// starts another when it needs one.
void listen(Link& link)
{
    for (;;) {
        wire::Message m;
        if (wire::Receive(link.socket, &m) != wire::Received::Message) _exit(0);
        std::lock_guard g(link.lock);
        if (m.type == Type::Cancel) {
            link.progress.cancelled.store(true);
        } else if (m.type == Type::Release) {
            wire::Reader r(m.payload);
            const int32_t buffer = r.i32();
            if (r.done()) ReleasePage(buffer);
        } else if (m.type == Type::Continue) {
            wire::Reader r(m.payload);
            const bool go = r.u8() != 0;
            link.replies.push_back(go && r.done());
        } else {
            if (m.type == Type::Scan || m.type == Type::Feeder) {
                // A cancel that came before this request was for the one before.
                link.progress.cancelled.store(false);
                link.progress.permille.store(-1);
                link.replies.clear();
            }
            link.requests.push_back(std::move(m));
        }
        link.changed.notify_all();
    }
}

// Tells the program how far the scan is, when that changes.
void report(Link& link)
{
    int last = -2;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::lock_guard g(link.sendLock);
        if (!link.running) {
            last = -2;
            continue;
        }
        const int now = link.progress.permille.load();
        if (now == last) continue;
        wire::Writer w;
        w.i32(now);
        wire::Send(link.socket, Type::Progress, w.bytes());
        last = now;
    }
}

void setRunning(Link& link, bool running)
{
    std::lock_guard g(link.sendLock);
    link.running = running;
}

void serveScan(Link& link, const ScanRequest& request, const driver::Overrides& overrides)
{
    setRunning(link, true);
    driver::Scan(request, link.progress, overrides, [&link](ScanResult&& result) {
        setRunning(link, false);
        wire::PageForm form;
        int fd = -1;
        if (result.status == Status::Good) {
            fd = HandOverPage(result.image, &form);
            if (fd < 0) result.status = Status::TooLarge;  // the memory is not there
        }
        result.image = QImage();
        wire::Writer w;
        w.i32(int32_t(result.status));
        wire::PutPageFacts(w, result);
        w.u8(fd >= 0);
        if (fd >= 0) wire::Put(w, form);
        link.send(Type::ScanDone, w.bytes(), fd);
        if (fd >= 0) ::close(fd);
    });
}

void serveFeeder(Link& link, const ScanRequest& request, const driver::Overrides& overrides)
{
    setRunning(link, true);
    const auto page = [&link](ScanResult&& page) {
        wire::PageForm form;
        const int fd = HandOverPage(page.image, &form);
        page.image = QImage();
        if (fd < 0) return false;
        wire::Writer w;
        wire::PutPageFacts(w, page);
        wire::Put(w, form);
        const bool sent = link.send(Type::Page, w.bytes(), fd);
        ::close(fd);
        if (!sent) return false;
        // The program says whether to go on once it has taken the page; a cancel stops.
        std::unique_lock g(link.lock);
        link.changed.wait(g, [&link] { return !link.replies.empty() || link.progress.cancelled.load(); });
        if (link.replies.empty()) return false;
        const bool go = link.replies.front();
        link.replies.pop_front();
        return go;
    };
    driver::ScanFeeder(request, link.progress, overrides, page, [&link](const FeederResult& out) {
        setRunning(link, false);
        wire::Writer w;
        w.i32(int32_t(out.status));
        w.i32(out.pages);
        link.send(Type::FeederDone, w.bytes());
    });
}

void serve(Link& link, const wire::Message& m)
{
    wire::Reader r(m.payload);
    switch (m.type) {
    case Type::ListDevices: {
        const std::vector<DeviceInfo> devices = driver::ListDevices();
        wire::Writer w;
        const size_t count = std::min<size_t>(devices.size(), wire::kMaxItems);
        w.i32(int32_t(count));
        for (size_t i = 0; i < count; ++i) wire::Put(w, devices[i]);
        if (uint32_t(w.bytes().size()) > wire::kMaxPayload) w = wire::Writer(), w.i32(0);
        link.send(Type::Devices, w.bytes());
        return;
    }
    case Type::Sources: {
        const DeviceInfo device = wire::GetDevice(r);
        const std::vector<OfferedSource> sources = r.done() ? driver::SourcesOf(device) : std::vector<OfferedSource>{};
        wire::Writer w;
        w.i32(int32_t(sources.size()));
        for (const OfferedSource& s : sources) {
            w.i32(int32_t(s.source));
            w.text(s.driverName);
        }
        link.send(Type::SourceList, w.bytes());
        return;
    }
    case Type::Scan:
    case Type::Feeder: {
        ScanRequest request;
        driver::Overrides overrides;
        qint64 usableMemory = 0;
        if (!wire::Get(r, &request, &overrides, &usableMemory)) _exit(2);  // the program is not ours
        // The program's memory is the measure of a page here too.
        SetUsableMemoryForTests(usableMemory);
        if (m.type == Type::Scan)
            serveScan(link, request, overrides);
        else
            serveFeeder(link, request, overrides);
        return;
    }
    case Type::Exit: driver::Shutdown(); _exit(0);
    default: _exit(2);
    }
}

}  // namespace

void RunScannerProcess(int socket)
{
    SetPageImageMaker(NewSharedImage);
    auto* link = new Link;  // lives as long as the process
    link->socket = socket;
    std::thread([link] { listen(*link); }).detach();
    std::thread([link] { report(*link); }).detach();
    for (;;) {
        wire::Message m;
        {
            std::unique_lock g(link->lock);
            link->changed.wait(g, [link] { return !link->requests.empty(); });
            m = std::move(link->requests.front());
            link->requests.pop_front();
        }
        serve(*link, m);
        // The device is settled: the next request may come.
        link->send(Type::Idle, {});
    }
}

}  // namespace imaging::sane
