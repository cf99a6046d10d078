// The messages between the program and its scanner process: small records over a socket
// pair of packets, each a header (magic, version, type, length) and a payload of at most
// kMaxPayload bytes, a page's shared memory passed along as a descriptor. Both sides
// check every record: one that is short, of another version, of an unknown type or with
// a value out of its range is refused, never read past.
#pragma once

#include "imaging/scan/sane_scanner.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace imaging::sane::wire {

constexpr uint32_t kMagic = 0x5342524d;  // "MRBS"
constexpr uint16_t kVersion = 1;
constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kMaxPayload = 64 * 1024;
constexpr uint32_t kMaxText = 4096;   // a device's name, an option's value
constexpr uint32_t kMaxItems = 1000;  // devices in a list, overrides of a request

enum class Type : uint16_t {
    // The program to its scanner process.
    ListDevices = 1,
    Sources = 2,
    Scan = 3,
    Feeder = 4,
    Cancel = 5,
    Continue = 6,  // after a page of a stack: 1 go on, 0 stop
    Exit = 7,
    Release = 8,  // the program is done with a page's memory: it may be used again
    // The scanner process to the program.
    Devices = 101,
    SourceList = 102,
    Progress = 103,
    Page = 104,      // a page of a stack, with its memory
    ScanDone = 105,  // the end of a single scan, with the page's memory when it is whole
    FeederDone = 106,
    Idle = 107,  // after each answer, once the device is settled
};

// A descriptor received, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

struct Message {
    Type type = Type::Exit;
    QByteArray payload;
    Fd fd;  // a page's memory, on Page and ScanDone
};

// Sends one record (and a descriptor, when fd ≥ 0); false when the other end is gone.
bool Send(int socket, Type type, const QByteArray& payload, int fd = -1);

enum class Received { Message, Closed, Malformed };
// Receives one record, waiting for it. A record that is not whole, not of this version
// or of a type unknown is Malformed.
Received Receive(int socket, Message* out);

// Payloads, written and read with bounds.
class Writer {
public:
    void u8(uint8_t v) { bytes_.append(char(v)); }
    void i32(int32_t v) { raw(&v, sizeof v); }
    void i64(int64_t v) { raw(&v, sizeof v); }
    void f64(double v) { raw(&v, sizeof v); }
    void text(const QString& s);
    const QByteArray& bytes() const { return bytes_; }

private:
    void raw(const void* p, size_t n) { bytes_.append(static_cast<const char*>(p), qsizetype(n)); }
    QByteArray bytes_;
};

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
    uint8_t u8();
    int32_t i32();
    // An integer within [min, max]; a value outside fails the reader.
    int32_t i32(int32_t min, int32_t max);
    int64_t i64(int64_t min, int64_t max);
    double f64();  // finite, else the reader fails
    QString text();
    // True when every read fitted and the payload is used up.
    bool done() const { return ok_ && at_ == bytes_.size(); }
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

private:
    bool take(void* p, size_t n);
    const QByteArray& bytes_;
    qsizetype at_ = 0;
    bool ok_ = true;
};

// The parts of the messages.
void Put(Writer& w, const DeviceInfo& d);
DeviceInfo GetDevice(Reader& r);
// A scan's request: what to scan, the option overrides, and the memory the program may use
// (the largest page follows from it, in the scanner process as in the program).
void Put(Writer& w, const ScanRequest& request, const std::vector<std::pair<QString, QString>>& overrides,
         qint64 usableMemory);
bool Get(Reader& r, ScanRequest* request, std::vector<std::pair<QString, QString>>* overrides, qint64* usableMemory);
// What a page says of itself beside its image: device, resolution, area, bed, attempts.
void PutPageFacts(Writer& w, const ScanResult& r);
void GetPageFacts(Reader& r, ScanResult* out);

// The form of a page's image in its shared memory.
struct PageForm {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;  // QImage::Format: Mono, Grayscale8 or RGB888
    int32_t bytesPerLine = 0;
    int32_t buffer = 0;  // the scanner process's number for the memory, for Release
};
void Put(Writer& w, const PageForm& f);
PageForm GetPageForm(Reader& r);

}  // namespace imaging::sane::wire
