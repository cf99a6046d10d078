// The print server through libcups: the queues and their media, a job handed over, a job
// followed. Every call opens its own connection with bounded waits (a server that stops
// answering fails the call after `timeoutMs`, it never blocks for libcups' minute), and
// may run on any thread; none touches Qt's widgets.
#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

namespace imaging::cups {

enum class Outcome {
    Ok,
    NoServer,      // nothing listens where the server should be: no printing system
    ServerDown,    // nothing listens, but a server was there: its socket, or one that
                   // answered earlier in this run (it was stopped or died)
    NotAnswering,  // connected, but the server gave no answer in time
    Failed,        // the server answered with an error (status and text set)
};

// IPP printer states.
enum PrinterState { kIdle = 3, kProcessing = 4, kStopped = 5 };
// IPP job states.
enum JobState { kPending = 3, kHeld = 4, kJobProcessing = 5, kJobStopped = 6, kCanceled = 7, kAborted = 8,
                kCompleted = 9 };

struct Printer {
    QString name;
    QString info;           // the queue's description
    bool isDefault = false;
    bool accepting = true;
    int state = kIdle;
    QStringList reasons;    // printer-state-reasons without "none"
    QString stateMessage;
    QString defaultMedia;   // a PWG media name ("iso_a4_210x297mm"); empty when unknown
    QStringList media;      // the media the queue offers
    qint64 configChanged = 0;
    QString deviceUri;      // where the queue sends its jobs
    QStringList sidesSupported;     // "one-sided", "two-sided-long-edge", …; empty: not said
    QStringList documentHandling;   // multiple-document-handling-supported
};

struct PrinterList {
    Outcome outcome = Outcome::Failed;
    std::vector<Printer> printers;
    QString error;
};
PrinterList ListPrinters(int timeoutMs);

struct JobRequest {
    QString printer;
    QString title;
    int copies = 1;
    QString media;  // empty: the queue's default
    QString sides;  // an IPP "sides" keyword; empty: the queue's default
    // How the copies of a job of several pages come out: empty, as sets when there are
    // copies; else the multiple-document-handling keyword to ask for.
    QString documentHandling;
    // The job's one document (a PDF of one or more pages), handed over as it is made:
    // called for each next piece, it waits for one and gives false at the end.
    std::function<bool(QByteArray*)> stream;
};

struct Submission {
    Outcome outcome = Outcome::Failed;
    int jobId = 0;
    int status = 0;  // the IPP status of a failure
    QString error;
    bool documentTaken = false;  // a piece of the document was taken from the stream
    bool cancelPending = false;  // a job created and given up could not be cancelled yet
};
// Create-Job, then Send-Document with the pieces written as they come (the job is created
// before its first piece, so that the server's part of that overlaps the making of it).
// `abandoned`, when set by the caller meanwhile, ends the hand-over at its next step. A job
// created whose hand-over failed or was given up is cancelled on a connection of its own
// (the job's is in the middle of its document), so that a page the user was told had
// failed does not print later and no empty job is left; when the server does not answer
// that either, `cancelPending` is set for the caller to try again later.
Submission Submit(const JobRequest& job, int timeoutMs, const std::atomic<bool>* abandoned = nullptr);

// Cancels a job; true when the server answered (also when the job had ended already).
bool CancelJob(const QString& printer, int jobId, int timeoutMs);

struct JobStatus {
    Outcome outcome = Outcome::Failed;
    int state = 0;
    QStringList reasons;
    Printer printer;  // the queue's state now (name, state, reasons, message, accepting); only
                      // the name for a job completed or cancelled
};
// A job the server no longer knows (it keeps no history of jobs done) is completed.
JobStatus QueryJob(const QString& printer, int jobId, int timeoutMs);

// Whether the printer behind a network queue (an ipp, ipps, http or https device) answers
// a request for its attributes within timeoutMs. True for other devices, which cannot be
// asked.
bool DeviceAnswers(const QString& deviceUri, int timeoutMs);

// The server the calls go to, as the user would name it ("localhost", a socket's path).
QString ServerName();

// A PWG media name's size in millimetres (portrait); empty when the name is unknown.
QSizeF MediaSizeMm(const QString& pwgName);
// A short label for a media name: "A4 (210 × 297 mm)".
QString MediaLabel(const QString& pwgName);

// IPP status codes the program tells apart.
constexpr int kStatusNotFound = 0x0406;        // client-error-not-found
constexpr int kStatusNotAccepting = 0x0506;    // server-error-not-accepting-jobs
constexpr int kStatusNotPossible = 0x0404;     // client-error-not-possible

}  // namespace imaging::cups
