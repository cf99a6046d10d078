// What stands between a page and the print server: the printers known (kept between
// copies and refreshed when the server reports a change), the printer, sheet and copies of
// a job, the job handed over off the window's thread with bounded waits, and the job
// followed for a short while afterwards, with a message when it cannot print.
#pragma once

#include "imaging/print/cups_client.h"

#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace imaging::printing {

// Bounds of the waits (milliseconds).
constexpr int kLookupMs = 3000;     // the printer list
constexpr int kSubmitMs = 4000;     // each wait of a job's hand-over
constexpr int kFollowMs = 15000;    // how long a job is followed
constexpr int kPollMs = 250;
constexpr int kProbeAfterMs = 3000; // a job not printed by then: the printer is asked
constexpr int kProbeMs = 2000;      // how long the printer may take to answer
constexpr int kTroubleMs = 3000;    // a connection trouble this long is said

// How a job is followed and its printer probed: the bounds above, unless a test sets
// shorter ones (a suite that prints does not wait out fifteen seconds for each job).
struct FollowTimings {
    int followMs = kFollowMs;
    int pollMs = kPollMs;
    int probeAfterMs = kProbeAfterMs;
    int probeMs = kProbeMs;
    int troubleMs = kTroubleMs;
};
FollowTimings CurrentFollowTimings();
// Sets the timings of the jobs followed from now on (tests); FollowTimings{} goes back to
// the real ones.
void SetFollowTimingsForTests(const FollowTimings& timings);

// Runs fn on a thread of its own and waits at most timeoutMs for it; on the GUI thread the
// windows keep painting meanwhile (their input is held back until the wait ends). False when fn did not end in time: its thread is left to end on its own,
// so fn must own what it touches.
bool RunOffThread(const std::function<void()>& fn, int timeoutMs);

struct Target {
    enum Kind { Printer, NoPrinter, ServerNotAnswering, ServerDown, ServerFailed };
    Kind kind = NoPrinter;
    QString server;        // the server's name, for the messages
    QString error;         // the server's own words when it failed
    cups::Printer printer;
    QString media;         // the sheet's PWG name
    QSizeF sheetMm;        // the sheet in millimetres, portrait
    int copies = 1;
};

// The printer, sheet and copies of the next job: the remembered choice, or the server's
// default (remembered as a fallback, which the device dialog tells). Looks the printers
// up once, off the window's thread; later jobs use what was found.
Target ResolveTarget();

// The printers of the server, looked up now off the window's thread (and kept).
cups::PrinterList LookUpPrinters();
// Forgets the printers found (the next job looks them up again).
void ForgetPrinters();

// The outcome of a hand-over: a message for a failure, else the job followed.
void Conclude(const Target& target, const QString& printer, const cups::Submission& result, const QByteArray& server);

// A job whose one document is handed over as it is made: the job is created at once,
// while its first page is still being encoded, and each piece of the document written as
// it comes, off the window's thread, in order with the other jobs; the end of the
// document closes the job, which is then followed. Failures become one message each,
// shown on the window's thread; a job the server took none of (it does not answer, or has
// gone) is kept whole as a PDF file, and one whose printer was deleted meanwhile goes to
// the default. A job still being handed over when the program ends is finished first.
class StreamedJob {
public:
    StreamedJob(const Target& target, cups::JobRequest job);
    ~StreamedJob();  // closes the document
    StreamedJob(const StreamedJob&) = delete;
    StreamedJob& operator=(const StreamedJob&) = delete;
    // Queues the next piece (from any thread, one call at a time); `endsPage` marks the
    // last piece of a page. While more than kQueuedBytes wait for the server, it waits
    // for room without serving the window's events (it is called from the encoder's
    // threads), so that a page's encoded bytes do not gather faster than the server takes
    // them; it gives the job up with a message when the server takes none for too long.
    // Dropped once the hand-over has ended.
    void write(QByteArray piece, bool endsPage = false);
    static constexpr qint64 kQueuedBytes = qint64(4) << 20;
    // Before a page: waits while two pages are still on their way, so that pages do not
    // pile up in memory when the server is slow (the window's events served); gives the
    // job up with a message when the server takes none for too long. False once the
    // hand-over has ended.
    bool waitForRoom();
    void close();
    // Gives the job up: the hand-over stops and cancels it, and says nothing.
    void abandon();

private:
    struct Shared;
    // A job the server took none of: the document waited for and kept as a PDF file.
    static void KeepDocument(Shared& shared, cups::Outcome why, const QString& server);
    std::shared_ptr<Shared> shared_;
};

// Shows a message on the window's thread (now when called there, else queued).
void Notify(const QString& text);

// For tests and the end of a run: waits (serving events) until no job is being handed
// over or followed; false on timeout.
bool WaitForFollowUps(int timeoutMs);

// For the benchmarks: waits (without serving events) until every job given is in the
// server's hands (or failed); false on timeout.
bool WaitForHandOvers(int timeoutMs);

// The messages. No English text of the server's is shown: its words are kept only when
// they are Japanese, a printer's state is said through its reasons.
QString ServerNotAnsweringText(const QString& server);
QString ServerDownText(const QString& server);
QString ServerFailedText(const QString& server, const QString& error);
QString SubmitFailedText(const QString& printer, int status, const QString& error);
QString JobTroubleText(const cups::JobStatus& status);
// A job in the server's hands whose follower gets no answer any more.
QString FollowerLostText(const QString& server, cups::Outcome outcome);
// The start of the message of a page kept as a PDF because the server could not take it
// ("印刷サーバ「…」が応答しないため、").
QString KeptBecause(cups::Outcome outcome, const QString& server);
// The remembered printer was gone and the default printed instead.
QString PrinterReplacedText(const QString& gone, const QString& instead);
// The printer-state reasons known, in Japanese, joined; empty when none is known.
QString ReasonsText(const QStringList& reasons);
bool IsJapaneseText(const QString& text);

// What following a job concluded from one look at it: keep following, done, or a message.
struct Verdict {
    enum Kind { Wait, Done, Trouble } kind = Wait;
};
// `troubleSinceMs`: how long the queue has reported a connection trouble (0 none);
// `deviceSilent`: the printer behind the queue did not answer when asked, twice.
Verdict Judge(const cups::JobStatus& status, int troubleSinceMs, bool deviceSilent);
bool IsConnectionTrouble(const QStringList& reasons);

}  // namespace imaging::printing
