#include "imaging/print/print_service.h"

#include "imaging/print/fallback_pdf.h"
#include "imaging/print/printer_config.h"
#include "imaging/timed_wait.h"
#include "platform/prompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace imaging::printing {

namespace {

// The printers found, for the server they were found on. Never destroyed: a follower may
// still use it while the process ends.
struct Cache {
    std::mutex lock;
    std::optional<cups::PrinterList> list;
    QByteArray server;
};

Cache& cache()
{
    static auto* c = new Cache;
    return *c;
}

struct Followers {
    std::atomic<int> active{0};
    std::atomic<int> handing{0};  // jobs queued or being handed over
    std::atomic<bool> stop{false};
};

Followers& followers()
{
    static auto* f = new Followers;
    return *f;
}

// The server the calls of this moment go to; each call's thread reads it afresh.
QByteArray ServerKey() { return qgetenv("CUPS_SERVER"); }

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void Store(const cups::PrinterList& list, const QByteArray& server)
{
    auto& c = cache();
    std::lock_guard g(c.lock);
    c.list = list;
    c.server = server;
}

// True when the printers differ from those kept in a way that matters to a job.
bool Changed(const cups::PrinterList& now, const QByteArray& server)
{
    auto& c = cache();
    std::lock_guard g(c.lock);
    if (!c.list || c.server != server || c.list->printers.size() != now.printers.size()) return true;
    for (size_t i = 0; i < now.printers.size(); ++i) {
        const auto &a = c.list->printers[i], &b = now.printers[i];
        if (a.name != b.name || a.isDefault != b.isDefault || a.configChanged != b.configChanged) return true;
    }
    return false;
}

constexpr const char* kA4 = "iso_a4_210x297mm";

void Follow(const QString& printer, int jobId, const QByteArray& server)
{
    Followers& f = followers();
    const FollowTimings times = CurrentFollowTimings();
    QElapsedTimer t;
    t.start();
    qint64 troubleSince = -1;
    qint64 nextProbe = times.probeAfterMs;
    int silentProbes = 0;
    // Since when the server has not answered (-1: it answers). A server silent as long as
    // a hand-over may wait is said, as in the other steps, even past the time followed.
    qint64 serverSilentSince = -1;
    while (!f.stop && (t.elapsed() < times.followMs || serverSilentSince >= 0)) {
        if (WaitUntil([&f] { return f.stop.load(); }, times.pollMs,
                      std::chrono::milliseconds(std::min(50, times.pollMs))))
            break;
        const qint64 asked = t.elapsed();
        cups::JobStatus st = cups::QueryJob(printer, jobId, 2000);
        if (st.outcome == cups::Outcome::NotAnswering || st.outcome == cups::Outcome::ServerDown ||
            st.outcome == cups::Outcome::NoServer) {
            if (serverSilentSince < 0) serverSilentSince = asked;
            if (t.elapsed() - serverSilentSince >= kSubmitMs) {
                Notify(FollowerLostText(cups::ServerName(), st.outcome));
                return;
            }
            continue;
        }
        serverSilentSince = -1;
        if (st.outcome != cups::Outcome::Ok) continue;
        // A job still not printed after a while: is the printer behind the queue there?
        if (t.elapsed() >= nextProbe && st.state != cups::kCompleted && st.state != cups::kCanceled &&
            st.state != cups::kAborted && !st.printer.deviceUri.isEmpty()) {
            nextProbe = t.elapsed() + times.probeAfterMs;
            silentProbes = cups::DeviceAnswers(st.printer.deviceUri, times.probeMs) ? 0 : silentProbes + 1;
        }
        if (silentProbes >= 2) st.printer.reasons << QStringLiteral("offline-report");
        if (IsConnectionTrouble(st.printer.reasons)) {
            if (troubleSince < 0) troubleSince = t.elapsed();
        } else {
            troubleSince = -1;
        }
        const Verdict v = Judge(st, troubleSince < 0 ? 0 : int(t.elapsed() - troubleSince), silentProbes >= 2);
        if (v.kind == Verdict::Done) break;
        if (v.kind == Verdict::Trouble) {
            Notify(JobTroubleText(st));
            break;
        }
    }
    // The server's view of its printers now: kept for the next job when it changed.
    if (!f.stop) {
        const cups::PrinterList now = cups::ListPrinters(kLookupMs);
        if (now.outcome == cups::Outcome::Ok && Changed(now, server)) Store(now, server);
    }
}

}  // namespace

bool RunOffThread(const std::function<void()>& fn, int timeoutMs)
{
    struct State {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    std::thread([fn, state] {
        fn();
        std::lock_guard g(state->lock);
        state->done = true;
        state->cv.notify_all();
    }).detach();
    QElapsedTimer t;
    t.start();
    const bool gui = OnGuiThread();
    for (;;) {
        {
            std::unique_lock g(state->lock);
            const qint64 left = timeoutMs - t.elapsed();
            if (state->cv.wait_for(g, std::chrono::milliseconds(std::clamp<qint64>(left, 0, gui ? 10 : left)),
                                   [&] { return state->done; }))
                return true;
        }
        if (t.elapsed() >= timeoutMs) return false;
        // The windows keep painting; their input is held back until the wait ends, as
        // during the layer's other waits.
        if (gui) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
}

cups::PrinterList LookUpPrinters()
{
    auto result = std::make_shared<cups::PrinterList>();
    const QByteArray server = ServerKey();
    if (!RunOffThread([result] { *result = cups::ListPrinters(kLookupMs); }, kLookupMs + 2000)) {
        cups::PrinterList late;
        late.outcome = cups::Outcome::NotAnswering;
        return late;
    }
    if (result->outcome == cups::Outcome::Ok) Store(*result, server);
    return *result;
}

void ForgetPrinters()
{
    auto& c = cache();
    std::lock_guard g(c.lock);
    c.list.reset();
}

Target ResolveTarget()
{
    Target t;
    t.server = cups::ServerName();
    std::optional<cups::PrinterList> list;
    {
        auto& c = cache();
        std::lock_guard g(c.lock);
        if (c.list && c.server == ServerKey()) list = c.list;
    }
    if (!list) list = LookUpPrinters();
    switch (list->outcome) {
    case cups::Outcome::NotAnswering:
        t.kind = Target::ServerNotAnswering;
        return t;
    case cups::Outcome::Failed:
        t.kind = Target::ServerFailed;
        t.error = list->error;
        return t;
    case cups::Outcome::ServerDown: t.kind = Target::ServerDown; return t;
    case cups::Outcome::NoServer:
        t.kind = Target::NoPrinter;
        return t;
    case cups::Outcome::Ok:
        break;
    }
    if (list->printers.empty()) {
        t.kind = Target::NoPrinter;
        return t;
    }
    PrinterConfig config = LoadPrinterConfig();
    const cups::Printer* chosen = nullptr;
    const cups::Printer* fallback = &list->printers.front();
    for (const auto& p : list->printers) {
        if (p.name == config.printer) chosen = &p;
        if (p.isDefault) fallback = &p;
    }
    if (!chosen) {
        if (!config.printer.isEmpty() && config.gonePrinter != config.printer) {
            // The remembered queue is gone: the default serves, and the dialog says so.
            config.gonePrinter = config.printer;
            config.usedInstead = fallback->name;
            SavePrinterConfig(config);
        }
        chosen = fallback;
    }
    t.kind = Target::Printer;
    t.printer = *chosen;
    t.copies = config.copies;
    const bool remembered = chosen->name == config.printer;
    if (remembered && !config.media.isEmpty() && (chosen->media.isEmpty() || chosen->media.contains(config.media)))
        t.media = config.media;
    else
        t.media = chosen->defaultMedia;
    t.sheetMm = cups::MediaSizeMm(t.media);
    if (t.sheetMm.isEmpty()) {
        t.media = QString::fromLatin1(kA4);
        t.sheetMm = cups::MediaSizeMm(t.media);
    }
    return t;
}

void Conclude(const Target& target, const QString& printer, const cups::Submission& result, const QByteArray& server)
{
    Followers& f = followers();
    switch (result.outcome) {
    case cups::Outcome::NotAnswering:
        Notify(ServerNotAnsweringText(target.server));
        return;
    case cups::Outcome::NoServer:
    case cups::Outcome::ServerDown:
        // The server went away since its printers were found.
        ForgetPrinters();
        Notify(ServerDownText(target.server));
        return;
    case cups::Outcome::Failed:
        if (result.status == cups::kStatusNotFound) ForgetPrinters();
        Notify(SubmitFailedText(printer, result.status, result.error));
        return;
    case cups::Outcome::Ok:
        break;
    }
    if (f.stop) return;
    ++f.active;
    std::thread([printer, id = result.jobId, server] {
        Follow(printer, id, server);
        --followers().active;
    }).detach();
}

namespace {

// The jobs handed over one after another, in the order they were printed, on a thread of
// their own: the window does not wait for the server.
struct Submissions {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool started = false;
};

Submissions& submissions()
{
    static auto* s = new Submissions;
    return *s;
}

void Enqueue(std::function<void()> work)
{
    Submissions& s = submissions();
    std::lock_guard g(s.lock);
    if (!s.started) {
        s.started = true;
        std::thread([&s] {
            for (;;) {
                std::function<void()> next;
                {
                    std::unique_lock g2(s.lock);
                    s.wake.wait(g2, [&] { return !s.queue.empty(); });
                    next = std::move(s.queue.front());
                    s.queue.pop_front();
                }
                next();
                --followers().handing;
                --followers().active;
            }
        }).detach();
        // A job still being handed over when the program ends is finished first (each wait
        // is bounded); the followers then stop.
        qAddPostRoutine([] {
            for (int i = 0; i < 1500 && followers().active > 0; ++i) {
                bool pending;
                {
                    std::lock_guard g3(submissions().lock);
                    pending = !submissions().queue.empty();
                }
                if (!pending) followers().stop = true;
                QThread::msleep(10);
            }
            followers().stop = true;
        });
    }
    ++followers().active;
    ++followers().handing;
    s.queue.push_back(std::move(work));
    s.wake.notify_one();
}

// The server itself could not take a job of which nothing was sent: the page is kept.
bool ServerCouldNotTake(const cups::Submission& r)
{
    if (r.documentTaken) return false;
    switch (r.outcome) {
    case cups::Outcome::NotAnswering:
    case cups::Outcome::ServerDown:
    case cups::Outcome::NoServer: return true;
    case cups::Outcome::Failed:
        // A server error (a connection broken in the middle gives one too), not a queue
        // that refuses jobs, which is said as such.
        return r.status >= 0x0500 && r.status <= 0x05FF && r.status != cups::kStatusNotAccepting;
    case cups::Outcome::Ok: break;
    }
    return false;
}

// The chosen printer was deleted since the printers were found: the job goes to the
// default, as when they are found afresh (which keeps the change for the device dialog to
// say). Nothing when no other printer takes it.
std::optional<cups::JobRequest> Replacement(const cups::JobRequest& job)
{
    ForgetPrinters();
    const Target t = ResolveTarget();
    if (t.kind != Target::Printer || t.printer.name == job.printer) return std::nullopt;
    cups::JobRequest r = job;
    r.printer = t.printer.name;
    // The page was laid out for the sheet asked for; another queue without it takes its own.
    if (!r.media.isEmpty() && !t.printer.media.isEmpty() && !t.printer.media.contains(r.media)) r.media = t.media;
    return r;
}

// A job given up that the server did not let cancel: tried again while the server is
// silent, for as long as a job is followed, so that no empty job is left in the queue.
void CancelLater(const QString& printer, int jobId)
{
    Followers& f = followers();
    if (f.stop || jobId <= 0) return;
    ++f.active;
    std::thread([printer, jobId] {
        Followers& fl = followers();
        const FollowTimings times = CurrentFollowTimings();
        QElapsedTimer t;
        t.start();
        while (!fl.stop && t.elapsed() < times.followMs) {
            if (WaitUntil([&fl] { return fl.stop.load(); }, times.pollMs,
                          std::chrono::milliseconds(std::min(50, times.pollMs))))
                break;
            if (cups::CancelJob(printer, jobId, 2000)) break;
        }
        --fl.active;
    }).detach();
}

}  // namespace

// ----- A job handed over as it is made -----

struct StreamedJob::Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<QByteArray, bool>> pieces;  // a piece, and whether it ends a page
    qint64 queuedBytes = 0;
    quint64 taken = 0;  // pieces the hand-over has taken
    int pagesWaiting = 0;
    bool closed = false;
    bool ended = false;    // the hand-over has ended
    bool keeping = false;  // and the server took none of it: the document is kept whole
    std::atomic<bool> abandoned{false};
};

StreamedJob::StreamedJob(const Target& target, cups::JobRequest job) : shared_(std::make_shared<Shared>())
{
    const QByteArray server = ServerKey();
    job.stream = [shared = shared_](QByteArray* piece) {
        std::unique_lock g(shared->lock);
        shared->changed.wait(g, [&] { return !shared->pieces.empty() || shared->closed || shared->abandoned; });
        if (shared->pieces.empty() || shared->abandoned) return false;
        *piece = std::move(shared->pieces.front().first);
        shared->queuedBytes -= piece->size();
        ++shared->taken;
        if (shared->pieces.front().second) --shared->pagesWaiting;
        shared->pieces.pop_front();
        shared->changed.notify_all();
        return true;
    };
    // One item of the submission thread, in order with the other jobs; it lasts as long as
    // the document is being made, each of its waits on the server bounded.
    Enqueue([target, job = std::move(job), shared = shared_, server] {
        cups::Submission result = cups::Submit(job, kSubmitMs, &shared->abandoned);
        QString printer = job.printer;
        if (!shared->abandoned && result.outcome == cups::Outcome::Failed && result.status == cups::kStatusNotFound &&
            !result.documentTaken) {
            if (const std::optional<cups::JobRequest> instead = Replacement(job)) {
                printer = instead->printer;
                result = cups::Submit(*instead, kSubmitMs, &shared->abandoned);
            }
        }
        if (result.cancelPending) CancelLater(printer, result.jobId);
        const bool keep = !shared->abandoned && ServerCouldNotTake(result);
        {
            std::lock_guard g(shared->lock);
            shared->ended = true;
            shared->keeping = keep;
            if (!keep) {
                shared->pieces.clear();
                shared->queuedBytes = 0;
            }
            shared->pagesWaiting = 0;
            shared->changed.notify_all();
        }
        if (keep)
            KeepDocument(*shared, result.outcome, target.server);
        else if (!shared->abandoned)
            Conclude(target, printer, result, server);
    });
}

void StreamedJob::KeepDocument(Shared& shared, cups::Outcome why, const QString& server)
{
    // The rest of the document as it is made, then the whole of it in a file.
    QByteArray document;
    {
        std::unique_lock g(shared.lock);
        shared.changed.wait(g, [&] { return shared.closed || shared.abandoned; });
        if (shared.abandoned) return;  // the page could not be made: said already
        for (auto& [piece, endsPage] : shared.pieces) document += piece;
        shared.pieces.clear();
    }
    if (why == cups::Outcome::NoServer || why == cups::Outcome::ServerDown) ForgetPrinters();
    KeepAsPdf(document, KeptBecause(why, server), false);
}

StreamedJob::~StreamedJob() { close(); }

void StreamedJob::write(QByteArray piece, bool endsPage)
{
    Shared& s = *shared_;
    std::unique_lock g(s.lock);
    // A server that takes nothing for so long is given up, as before a page.
    const auto patience = std::chrono::milliseconds(kSubmitMs + 2000);
    auto since = std::chrono::steady_clock::now();
    quint64 taken = s.taken;
    while (s.queuedBytes > 0 && s.queuedBytes + piece.size() > kQueuedBytes && !s.ended && !s.abandoned && !s.closed) {
        s.changed.wait_for(g, std::chrono::milliseconds(50));
        const auto now = std::chrono::steady_clock::now();
        if (s.taken != taken) {
            taken = s.taken;
            since = now;
        } else if (now - since >= patience) {
            s.abandoned = true;
            s.changed.notify_all();
            g.unlock();
            Notify(ServerNotAnsweringText(cups::ServerName()));
            return;
        }
    }
    // A document the server took none of is kept whole, for the file it goes to instead.
    if ((s.ended && !s.keeping) || s.abandoned || s.closed) return;
    s.queuedBytes += piece.size();
    shared_->pieces.emplace_back(std::move(piece), endsPage);
    if (endsPage) ++shared_->pagesWaiting;
    shared_->changed.notify_all();
}

bool StreamedJob::waitForRoom()
{
    // A server that takes nothing for so long is given up.
    QElapsedTimer t;
    t.start();
    const bool gui = OnGuiThread();
    std::unique_lock g(shared_->lock);
    while (shared_->pagesWaiting >= 2 && !shared_->ended) {
        if (t.elapsed() >= kSubmitMs + 2000) {
            shared_->abandoned = true;
            shared_->changed.notify_all();
            g.unlock();
            Notify(ServerNotAnsweringText(cups::ServerName()));
            return false;
        }
        shared_->changed.wait_for(g, std::chrono::milliseconds(10));
        if (gui) {
            g.unlock();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
            g.lock();
        }
    }
    return !shared_->ended && !shared_->abandoned && !shared_->closed;
}

void StreamedJob::abandon()
{
    std::lock_guard g(shared_->lock);
    shared_->abandoned = true;
    shared_->changed.notify_all();
}

void StreamedJob::close()
{
    std::lock_guard g(shared_->lock);
    shared_->closed = true;
    shared_->changed.notify_all();
}

void Notify(const QString& text)
{
    auto show = [text] { platform::prompter().message(text, platform::applicationTitle(), platform::Icon::Warning); };
    if (OnGuiThread()) {
        show();
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

bool WaitForFollowUps(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (followers().active > 0) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    QCoreApplication::processEvents();  // the messages they posted
    return true;
}

bool WaitForHandOvers(int timeoutMs)
{
    return WaitUntil([] { return followers().handing == 0; }, timeoutMs, std::chrono::microseconds(200));
}

}  // namespace imaging::printing
