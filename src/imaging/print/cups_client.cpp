#include "imaging/print/cups_client.h"

#include <algorithm>
#include <cerrno>
#include <cups/cups.h>
#include <cups/pwg.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace imaging::cups {

namespace {

// One connection to the server with bounded waits. A wait that runs out ends the call
// that waits and marks the connection as not answering.
class Connection {
public:
    explicit Connection(int timeoutMs, const std::atomic<bool>* abandoned = nullptr) : abandoned_(abandoned)
    {
        const int ms = std::max(timeoutMs, 100);
        // libcups keeps the server it found per thread: the environment's, read now.
        if (const QByteArray env = qgetenv("CUPS_SERVER"); !env.isEmpty() && env != cupsServer())
            cupsSetServer(env.constData());
        server_ = cupsServer();
        const char* server = server_.constData();
        http_ = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, ms, nullptr);
        if (!http_) {
            // A connection that timed out is a server that does not answer. One refused
            // is a server gone when its socket is there or it answered before in this run;
            // else there is no printing system at all.
            const int error = errno;
            if (error == ETIMEDOUT)
                failure_ = Outcome::NotAnswering;
            else
                failure_ = ServerWasThere(server) ? Outcome::ServerDown : Outcome::NoServer;
            return;
        }
        httpSetTimeout(http_, ms / 1000.0, &Connection::TimedOut, this);
    }
    ~Connection()
    {
        if (http_) httpClose(http_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    http_t* http() const { return http_; }
    // After a failed request: not answering, gone (the connection broke: the server died
    // under it), or an error of the server's.
    Outcome failure() const
    {
        if (!http_) return failure_;
        if (timedOut_) return Outcome::NotAnswering;
        const int e = httpError(http_);
        return e == EPIPE || e == ECONNRESET || e == ECONNREFUSED || e == ENOTCONN ? Outcome::ServerDown
                                                                                   : Outcome::Failed;
    }

    // The outcome of a request that gave `response` (null when it failed).
    Outcome outcomeOf(ipp_t* response) const
    {
        if (response) Answered(server_);
        if (timedOut_) return Outcome::NotAnswering;
        if (!response) {
            if (failure() == Outcome::ServerDown) return Outcome::ServerDown;
            const ipp_status_t st = cupsLastError();
            return st == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || st == IPP_STATUS_ERROR_INTERNAL ? Outcome::NotAnswering
                                                                                                 : Outcome::Failed;
        }
        return ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE ? Outcome::Ok : Outcome::Failed;
    }

    bool abandoned() const { return abandoned_ && abandoned_->load(); }

private:
    // The servers that answered a request of this process.
    struct Heard {
        std::mutex lock;
        std::set<QByteArray> servers;
    };
    static Heard& heard()
    {
        static auto* h = new Heard;
        return *h;
    }
    static void Answered(const QByteArray& server)
    {
        std::lock_guard g(heard().lock);
        heard().servers.insert(server);
    }

    static bool ServerWasThere(const char* server)
    {
        {
            std::lock_guard g(heard().lock);
            if (heard().servers.count(QByteArray(server))) return true;
        }
        struct stat st {};
        return server && server[0] == '/' && ::stat(server, &st) == 0 && S_ISSOCK(st.st_mode);
    }

    static int TimedOut(http_t*, void* self)
    {
        static_cast<Connection*>(self)->timedOut_ = true;
        return 0;  // give up the wait
    }

    const std::atomic<bool>* abandoned_;
    QByteArray server_;
    http_t* http_ = nullptr;
    Outcome failure_ = Outcome::Failed;
    bool timedOut_ = false;
};

struct IppDeleter {
    void operator()(ipp_t* p) const { ippDelete(p); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

QString Text(ipp_t* ipp, const char* name, ipp_tag_t tag = IPP_TAG_ZERO)
{
    ipp_attribute_t* a = ippFindAttribute(ipp, name, tag);
    const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
    return s ? QString::fromUtf8(s) : QString();
}

QStringList Texts(ipp_attribute_t* a)
{
    QStringList out;
    for (int i = 0, n = a ? ippGetCount(a) : 0; i < n; ++i)
        if (const char* s = ippGetString(a, i, nullptr)) out << QString::fromUtf8(s);
    return out;
}

QString LastError() { return QString::fromUtf8(cupsLastErrorString()); }

const char* const kPrinterAttributes[] = {
    "printer-name",  "printer-info",           "printer-state", "printer-state-reasons", "printer-state-message",
    "media-default", "media-supported",        "printer-is-accepting-jobs",               "printer-config-change-time", "device-uri",
    "sides-supported", "multiple-document-handling-supported",
};

// Fills a printer from the attributes in [from, the next group) of a response.
Printer ReadPrinter(ipp_t* response, ipp_attribute_t*& a)
{
    Printer p;
    for (; a && ippGetGroupTag(a) == IPP_TAG_PRINTER; a = ippNextAttribute(response)) {
        const char* name = ippGetName(a);
        if (!name) continue;
        const QLatin1String n(name);
        if (n == QLatin1String("printer-name"))
            p.name = QString::fromUtf8(ippGetString(a, 0, nullptr));
        else if (n == QLatin1String("printer-info"))
            p.info = QString::fromUtf8(ippGetString(a, 0, nullptr));
        else if (n == QLatin1String("printer-state"))
            p.state = ippGetInteger(a, 0);
        else if (n == QLatin1String("printer-state-reasons")) {
            p.reasons = Texts(a);
            p.reasons.removeAll(QStringLiteral("none"));
        } else if (n == QLatin1String("printer-state-message"))
            p.stateMessage = QString::fromUtf8(ippGetString(a, 0, nullptr));
        else if (n == QLatin1String("media-default"))
            p.defaultMedia = QString::fromUtf8(ippGetString(a, 0, nullptr));
        else if (n == QLatin1String("media-supported"))
            p.media = Texts(a);
        else if (n == QLatin1String("printer-is-accepting-jobs"))
            p.accepting = ippGetBoolean(a, 0) != 0;
        else if (n == QLatin1String("printer-config-change-time"))
            p.configChanged = ippGetInteger(a, 0);
        else if (n == QLatin1String("device-uri"))
            p.deviceUri = QString::fromUtf8(ippGetString(a, 0, nullptr));
        else if (n == QLatin1String("sides-supported"))
            p.sidesSupported = Texts(a);
        else if (n == QLatin1String("multiple-document-handling-supported"))
            p.documentHandling = Texts(a);
    }
    return p;
}

QByteArray PrinterUri(const QString& printer)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     printer.toUtf8().constData());
    return QByteArray(uri);
}

}  // namespace

PrinterList ListPrinters(int timeoutMs)
{
    PrinterList list;
    Connection c(timeoutMs);
    if (!c.http()) {
        list.outcome = c.failure();
        return list;
    }
    // The server's default queue first, then every queue with its state and media.
    QString defaultName;
    {
        Ipp response(cupsDoRequest(c.http(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
        if (c.outcomeOf(response.get()) == Outcome::NotAnswering) {
            list.outcome = Outcome::NotAnswering;
            return list;
        }
        if (response) defaultName = Text(response.get(), "printer-name", IPP_TAG_NAME);
    }
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof kPrinterAttributes / sizeof *kPrinterAttributes), nullptr, kPrinterAttributes);
    Ipp response(cupsDoRequest(c.http(), request, "/"));
    list.outcome = c.outcomeOf(response.get());
    // A server without any queue answers "not found": an empty list.
    if (response && ippGetStatusCode(response.get()) == IPP_STATUS_ERROR_NOT_FOUND) list.outcome = Outcome::Ok;
    if (list.outcome != Outcome::Ok) {
        list.error = LastError();
        return list;
    }
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a;) {
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER) {
            a = ippNextAttribute(response.get());
            continue;
        }
        Printer p = ReadPrinter(response.get(), a);
        if (p.name.isEmpty()) continue;
        p.isDefault = p.name == defaultName;
        list.printers.push_back(std::move(p));
    }
    return list;
}

namespace {

// The requests of a job are made here rather than by libcups' own job calls: those ask
// the server for the queue's every attribute twice before each job (two round trips and
// a large answer the server builds each time), which the program has no use for.
ipp_t* NewJobRequest(ipp_op_t op, const QByteArray& printerUri)
{
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

// The queue's path on the server, from its URI.
QByteArray ResourceOf(const QByteArray& printerUri)
{
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    httpSeparateURI(HTTP_URI_CODING_ALL, printerUri.constData(), scheme, sizeof scheme, user, sizeof user, host,
                    sizeof host, &port, resource, sizeof resource);
    return QByteArray(resource);
}

// Create-Job with the job's title, copies and sheet; the job's number, 0 when refused.
int CreateJob(const Connection& c, const JobRequest& job, const QByteArray& uri, const QByteArray& resource)
{
    ipp_t* request = NewJobRequest(IPP_OP_CREATE_JOB, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job.title.toUtf8().constData());
    cups_option_t* options = nullptr;
    int count = 0;
    count = cupsAddOption("copies", QByteArray::number(std::clamp(job.copies, 1, 999)).constData(), count, &options);
    if (!job.media.isEmpty()) count = cupsAddOption("media", job.media.toUtf8().constData(), count, &options);
    // The page is laid out at the sheet's own size: nothing is to be fitted or scaled.
    count = cupsAddOption("print-scaling", "none", count, &options);
    // The copies of a job of several pages come out as sets (CUPS's default is each page
    // so many times, then the next).
    if (!job.documentHandling.isEmpty())
        count = cupsAddOption("multiple-document-handling", job.documentHandling.toUtf8().constData(), count, &options);
    else if (job.copies > 1)
        count = cupsAddOption("multiple-document-handling", "separate-documents-collated-copies", count, &options);
    if (!job.sides.isEmpty()) count = cupsAddOption("sides", job.sides.toUtf8().constData(), count, &options);
    cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
    cupsFreeOptions(count, options);
    Ipp response(cupsDoRequest(c.http(), request, resource.constData()));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) return 0;
    ipp_attribute_t* id = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
    return id ? ippGetInteger(id, 0) : 0;
}

// The job's one document, its bytes given by `next` piece by piece (false at its end),
// written as they come. The format is said, so that the server does not guess it. False
// when a write failed, the server refused the document or the job was given up.
bool SendDocument(const Connection& c, const QByteArray& uri, const QByteArray& resource, int jobId,
                  const std::function<bool(QByteArray*)>& next)
{
    ipp_t* request = NewJobRequest(IPP_OP_SEND_DOCUMENT, uri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
    ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
    const http_status_t started = cupsSendRequest(c.http(), request, resource.constData(), CUPS_LENGTH_VARIABLE);
    ippDelete(request);
    if (started != HTTP_STATUS_CONTINUE) return false;
    QByteArray piece;
    while (next(&piece)) {
        if (c.abandoned()) return false;
        constexpr qsizetype kChunk = 1 << 20;
        for (qsizetype off = 0; off < piece.size(); off += kChunk)
            if (cupsWriteRequestData(c.http(), piece.constData() + off, size_t(std::min(kChunk, piece.size() - off))) !=
                HTTP_STATUS_CONTINUE)
                return false;
        piece.clear();
    }
    if (c.abandoned()) return false;
    Ipp response(cupsGetResponse(c.http(), resource.constData()));
    return response && ippGetStatusCode(response.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

}  // namespace

Submission Submit(const JobRequest& job, int timeoutMs, const std::atomic<bool>* abandoned)
{
    Submission s;
    Connection c(timeoutMs, abandoned);
    if (!c.http()) {
        s.outcome = c.failure();
        return s;
    }
    const QByteArray uri = PrinterUri(job.printer), resource = ResourceOf(uri);
    auto failed = [&] {
        s.status = int(cupsLastError());
        s.error = LastError();
        s.outcome = c.failure();
    };
    s.jobId = CreateJob(c, job, uri, resource);
    if (s.jobId <= 0) {
        s.jobId = 0;
        failed();
        return s;
    }
    const auto next = [&](QByteArray* piece) {
        const bool more = job.stream(piece);
        if (more) s.documentTaken = true;
        return more;
    };
    const bool sent = SendDocument(c, uri, resource, s.jobId, next);
    if (sent && !c.abandoned()) {
        s.outcome = Outcome::Ok;
        return s;
    }
    if (c.abandoned())
        s.outcome = Outcome::NotAnswering;
    else
        failed();
    // The job's connection is in the middle of its document: the job is cancelled on one
    // of its own.
    s.cancelPending = !CancelJob(job.printer, s.jobId, timeoutMs);
    return s;
}

bool CancelJob(const QString& printer, int jobId, int timeoutMs)
{
    Connection c(timeoutMs);
    if (!c.http()) return false;
    ipp_t* request = NewJobRequest(IPP_OP_CANCEL_JOB, PrinterUri(printer));
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    Ipp response(cupsDoRequest(c.http(), request, "/jobs/"));
    return response != nullptr && !c.abandoned() && c.outcomeOf(response.get()) != Outcome::NotAnswering;
}

JobStatus QueryJob(const QString& printer, int jobId, int timeoutMs)
{
    JobStatus st;
    st.printer.name = printer;
    Connection c(timeoutMs);
    if (!c.http()) {
        st.outcome = c.failure();
        return st;
    }
    const QByteArray uri = PrinterUri(printer);
    {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        static const char* const wanted[] = {"job-state", "job-state-reasons"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
        Ipp response(cupsDoRequest(c.http(), request, "/"));
        st.outcome = c.outcomeOf(response.get());
        // A server that keeps no job history forgets a job once it is done.
        if (response && ippGetStatusCode(response.get()) == IPP_STATUS_ERROR_NOT_FOUND) {
            st.outcome = Outcome::Ok;
            st.state = kCompleted;
            return st;
        }
        if (st.outcome != Outcome::Ok) return st;
        if (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM)) st.state = ippGetInteger(a, 0);
        st.reasons = Texts(ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD));
        // A job done needs no look at its queue: the server is spared the second request.
        if (st.state == kCompleted || st.state == kCanceled) return st;
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof kPrinterAttributes / sizeof *kPrinterAttributes), nullptr, kPrinterAttributes);
    Ipp response(cupsDoRequest(c.http(), request, "/"));
    st.outcome = c.outcomeOf(response.get());
    if (st.outcome != Outcome::Ok) return st;
    ipp_attribute_t* a = ippFirstAttribute(response.get());
    while (a && ippGetGroupTag(a) != IPP_TAG_PRINTER) a = ippNextAttribute(response.get());
    if (a) st.printer = ReadPrinter(response.get(), a);
    if (st.printer.name.isEmpty()) st.printer.name = printer;
    return st;
}

bool DeviceAnswers(const QString& deviceUri, int timeoutMs)
{
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    const QByteArray uri = deviceUri.toUtf8();
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.constData(), scheme, sizeof scheme, user, sizeof user, host,
                        sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return true;
    const QByteArray s(scheme);
    if (s != "ipp" && s != "ipps" && s != "http" && s != "https") return true;
    const int ms = std::max(timeoutMs, 100);
    http_t* http = httpConnect2(host, port, nullptr, AF_UNSPEC,
                                s == "ipps" || s == "https" ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                ms, nullptr);
    if (!http) return false;
    bool timedOut = false;
    httpSetTimeout(
        http, ms / 1000.0,
        [](http_t*, void* flag) {
            *static_cast<bool*>(flag) = true;
            return 0;
        },
        &timedOut);
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
    Ipp response(cupsDoRequest(http, request, resource));
    httpClose(http);
    return response && !timedOut;
}

QString ServerName()
{
    // The environment first: libcups reads it once per thread.
    if (const QByteArray env = qgetenv("CUPS_SERVER"); !env.isEmpty()) return QString::fromLocal8Bit(env);
    const char* s = cupsServer();
    return s ? QString::fromUtf8(s) : QString();
}

QSizeF MediaSizeMm(const QString& pwgName)
{
    const pwg_media_t* m = pwgMediaForPWG(pwgName.toUtf8().constData());
    if (!m || m->width <= 0 || m->length <= 0) return {};
    return QSizeF(m->width / 100.0, m->length / 100.0);
}

QString MediaLabel(const QString& pwgName)
{
    const pwg_media_t* m = pwgMediaForPWG(pwgName.toUtf8().constData());
    if (!m) return pwgName;
    const QString name = m->ppd ? QString::fromUtf8(m->ppd) : pwgName;
    return QStringLiteral("%1 (%2 × %3 mm)")
        .arg(name, QString::number(m->width / 100.0, 'g', 4), QString::number(m->length / 100.0, 'g', 4));
}

}  // namespace imaging::cups
