/*
 * Packs requests, answers and page descriptions into single socket records and unpacks them with
 * bounded reads. Send puts a fixed header before the bytes of a Writer and may attach one
 * descriptor; Receive checks the record as a whole and fills a Message, whose payload a Reader
 * then takes apart. A failed Reader stays failed, so a run of fields can be read first and done()
 * tested once at the end. Values travel in the machine's own byte order without tags, so each Put
 * and its Get must keep the same field order.
 */
#include "imaging/scan/scanner_wire.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace imaging::sane::wire {

Fd::~Fd()
{
    if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& o) noexcept
{
    // Moving onto itself must not close the descriptor being kept; in any other case the old one
    // is closed first, as this object is its owner.
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

namespace {

bool knownType(uint16_t t)
{
    // The two ranges follow the enum's two directions, 1 to 8 and 101 to 107. A type added past
    // either end is refused on receipt until its bound moves here.
    return (t >= uint16_t(Type::ListDevices) && t <= uint16_t(Type::Release)) ||
           (t >= uint16_t(Type::Devices) && t <= uint16_t(Type::Idle));
}

}  // namespace

bool Send(int socket, Type type, const QByteArray& payload, int fd)
{
    if (uint32_t(payload.size()) > kMaxPayload) return false;
    char header[kHeaderBytes];
    const uint32_t magic = kMagic, length = uint32_t(payload.size());
    const uint16_t version = kVersion, kind = uint16_t(type);
    // The fields sit at offsets 0, 4, 6 and 8, which makes the 12 bytes of kHeaderBytes; Receive
    // reads the same offsets.
    std::memcpy(header, &magic, 4);
    std::memcpy(header + 4, &version, 2);
    std::memcpy(header + 6, &kind, 2);
    std::memcpy(header + 8, &length, 4);
    // Both parts go out in one call, so a packet socket delivers them as one record: a payload of
    // 20 bytes travels as 32.
    iovec parts[2] = {{header, kHeaderBytes}, {const_cast<char*>(payload.constData()), size_t(payload.size())}};
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = 2;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (fd >= 0) {
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        // The kernel gives the receiver a descriptor of its own, so the caller still owns fd and
        // has to close it.
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    for (;;) {
        // With MSG_NOSIGNAL a closed peer gives an error, returned as false, instead of a SIGPIPE.
        const ssize_t n = sendmsg(socket, &m, MSG_NOSIGNAL);
        if (n >= 0) return size_t(n) == kHeaderBytes + size_t(payload.size());
        if (errno != EINTR) return false;
    }
}

Received Receive(int socket, Message* out)
{
    // One byte more than the largest valid record, 12 + 65536 + 1 = 65549, so an oversized one
    // shows up as a wrong length or as truncated.
    QByteArray buffer(qsizetype(kHeaderBytes + kMaxPayload + 1), Qt::Uninitialized);
    iovec part{buffer.data(), size_t(buffer.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msghdr m{};
    m.msg_iov = &part;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t n;
    do n = recvmsg(socket, &m, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno == ECONNRESET ? Received::Closed : Received::Malformed;

    // Every descriptor that came is owned, the one expected kept, any others closed.
    std::vector<Fd> fds;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // cmsg_len includes the control header; without it, 8 bytes left mean two descriptors.
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            fds.emplace_back(fd);
        }
    }
    // Tested after the loop, so that whichever way the function returns, fds closes the
    // descriptors not handed on.
    if (n == 0) return Received::Closed;
    if ((m.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || size_t(n) < kHeaderBytes || fds.size() > 1)
        return Received::Malformed;
    uint32_t magic, length;
    uint16_t version, type;
    std::memcpy(&magic, buffer.constData(), 4);
    std::memcpy(&version, buffer.constData() + 4, 2);
    std::memcpy(&type, buffer.constData() + 6, 2);
    std::memcpy(&length, buffer.constData() + 8, 4);
    // The stated length must match what arrived exactly: a length of 20 needs n to be 32. Nothing
    // is written to out before this has passed.
    if (magic != kMagic || version != kVersion || !knownType(type) || length > kMaxPayload ||
        size_t(n) != kHeaderBytes + length)
        return Received::Malformed;
    out->type = Type(type);
    out->payload = buffer.mid(kHeaderBytes, qsizetype(length));
    out->fd = fds.empty() ? Fd() : std::move(fds.front());
    return Received::Message;
}

void Writer::text(const QString& s)
{
    QByteArray b = s.toUtf8();
    // The limit counts UTF-8 bytes, not characters, and the length is written after the cut, so it
    // stays within the bound that Reader::text sets.
    if (uint32_t(b.size()) > kMaxText) b.truncate(kMaxText);
    i32(int32_t(b.size()));
    bytes_.append(b);
}

bool Reader::take(void* p, size_t n)
{
    // After one failure every later read fails too, even one that would fit, and yields zeros
    // rather than uninitialised bytes.
    if (!ok_ || size_t(bytes_.size() - at_) < n) {
        ok_ = false;
        std::memset(p, 0, n);
        return false;
    }
    std::memcpy(p, bytes_.constData() + at_, n);
    at_ += qsizetype(n);
    return true;
}

uint8_t Reader::u8()
{
    uint8_t v;
    take(&v, 1);
    return v;
}

int32_t Reader::i32()
{
    int32_t v;
    take(&v, sizeof v);
    return v;
}

int32_t Reader::i32(int32_t min, int32_t max)
{
    const int32_t v = i32();
    // Falling back to min gives callers that cast to an enum a value within their range even when
    // the reader has failed.
    if (v < min || v > max) {
        ok_ = false;
        return min;
    }
    return v;
}

int64_t Reader::i64(int64_t min, int64_t max)
{
    int64_t v;
    take(&v, sizeof v);
    if (v < min || v > max) {
        ok_ = false;
        return min;
    }
    return v;
}

double Reader::f64()
{
    double v;
    take(&v, sizeof v);
    if (!std::isfinite(v)) {
        ok_ = false;
        return 0;
    }
    return v;
}

QString Reader::text()
{
    const int32_t n = i32(0, int32_t(kMaxText));
    // The length is only a claim until compared with the bytes left: with 10 left, a stated 11
    // fails before any text is read.
    if (!ok_ || bytes_.size() - at_ < n) {
        ok_ = false;
        return {};
    }
    const QString s = QString::fromUtf8(bytes_.constData() + at_, n);
    at_ += n;
    return s;
}

void Put(Writer& w, const DeviceInfo& d)
{
    w.text(d.name);
    w.text(d.vendor);
    w.text(d.model);
    w.text(d.type);
}

DeviceInfo GetDevice(Reader& r)
{
    DeviceInfo d;
    d.name = r.text();
    d.vendor = r.text();
    d.model = r.text();
    d.type = r.text();
    return d;
}

namespace {

void putRect(Writer& w, const QRectF& q)
{
    w.f64(q.left());
    w.f64(q.top());
    w.f64(q.right());
    w.f64(q.bottom());
}

QRectF getRect(Reader& r)
{
    // Declarators are evaluated from left to right, which fixes the order of the reads; as
    // arguments of a single call their order would be unspecified.
    const double l = r.f64(), t = r.f64(), rt = r.f64(), b = r.f64();
    return QRectF(QPointF(l, t), QPointF(rt, b));
}

}  // namespace

void Put(Writer& w, const ScanRequest& request, const std::vector<std::pair<QString, QString>>& overrides,
         qint64 usableMemory)
{
    w.i64(usableMemory);
    Put(w, request.device);
    w.i32(int32_t(request.mode));
    // A NaN is the scanner process's to refuse, as before: it travels as a value it refuses.
    w.f64(std::isfinite(request.dpi) ? request.dpi : -1e300);
    putRect(w, request.areaInches);
    w.u8(request.wholeBed);
    w.i32(int32_t(request.source));
    w.u8(request.acceptOtherDevice);
    w.i32(int32_t(overrides.size()));
    for (const auto& [name, value] : overrides) {
        w.text(name);
        w.text(value);
    }
}

bool Get(Reader& r, ScanRequest* request, std::vector<std::pair<QString, QString>>* overrides, qint64* usableMemory)
{
    *usableMemory = r.i64(1, qint64(1) << 50);
    request->device = GetDevice(r);
    request->mode = Mode(r.i32(int32_t(Mode::LineArt), int32_t(Mode::Color)));
    request->dpi = r.f64();
    if (request->dpi == -1e300) request->dpi = NAN;
    request->areaInches = getRect(r);
    request->wholeBed = r.u8() != 0;
    request->source = Source(r.i32(int32_t(Source::Flatbed), int32_t(Source::FeederDuplex)));
    request->acceptOtherDevice = r.u8() != 0;
    const int32_t count = r.i32(0, int32_t(kMaxItems));
    overrides->clear();
    // Testing ok() ends the loop at the first pair that does not fit, instead of adding up to 1000
    // empty ones.
    for (int32_t i = 0; i < count && r.ok(); ++i) {
        QString name = r.text();
        QString value = r.text();
        overrides->emplace_back(std::move(name), std::move(value));
    }
    // The outputs are filled in even when this is false, so they may be used only on true;
    // leftover bytes count as failure too.
    return r.done();
}

void PutPageFacts(Writer& w, const ScanResult& r)
{
    Put(w, r.device);
    w.f64(r.dpi);
    putRect(w, r.areaInches);
    putRect(w, r.bedInches);
    w.i32(r.attempts);
}

// Gives no verdict, since other fields may follow these in the payload; the caller has to ask the
// reader.
void GetPageFacts(Reader& r, ScanResult* out)
{
    out->device = GetDevice(r);
    out->dpi = r.f64();
    out->areaInches = getRect(r);
    out->bedInches = getRect(r);
    out->attempts = r.i32(0, 1000);
}

void Put(Writer& w, const PageForm& f)
{
    w.i32(f.width);
    w.i32(f.height);
    w.i32(f.format);
    w.i32(f.bytesPerLine);
    w.i32(f.buffer);
}

// Takes any integers as they come; MapPage checks the format, size and row length before it maps
// the memory.
PageForm GetPageForm(Reader& r)
{
    PageForm f;
    f.width = r.i32();
    f.height = r.i32();
    f.format = r.i32();
    f.bytesPerLine = r.i32();
    f.buffer = r.i32();
    return f;
}

}  // namespace imaging::sane::wire
