#include "imaging/scan/sane_scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include "imaging/images/memory_limit.h"
#include "imaging/pixel_access.h"
#include "imaging/scan/scan_rows.h"
#include "imaging/timed_wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging::sane {

// ----- Pure rules -----

namespace {

bool sameName(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

}  // namespace

QString ChooseModeName(const QStringList& offered, Mode mode)
{
    // The names drivers give their modes, best first.
    static const char* const kLineArt[] = {SANE_VALUE_SCAN_MODE_LINEART, "Binary", "Black & White",
                                           "Black and White", "BW", "Mono", "Monochrome", "1bit"};
    static const char* const kGray[] = {SANE_VALUE_SCAN_MODE_GRAY, "Grey", "Grayscale", "Greyscale",
                                        "True Gray", "8bit Gray", "Gray8", "256 Gray"};
    static const char* const kColor[] = {SANE_VALUE_SCAN_MODE_COLOR, "Colour", "24bit Color",
                                         "24bit Color[Fast]", "Color24", "RGB", "Color8",
                                         "True Color"};
    auto pick = [&](auto& table) -> QString {
        for (const char* name : table)
            for (const QString& o : offered)
                if (sameName(o, name)) return o;
        return {};
    };
    switch (mode) {
    case Mode::LineArt: return pick(kLineArt);
    case Mode::Gray: {
        QString s = pick(kGray);
        if (!s.isEmpty()) return s;
        for (const QString& o : offered) {
            const QString l = o.toLower();
            if ((l.contains(u"gray") || l.contains(u"grey")) && !l.contains(u"diffusion") &&
                !l.contains(u"16"))
                return o;
        }
        return {};
    }
    case Mode::Color: {
        QString s = pick(kColor);
        if (!s.isEmpty()) return s;
        for (const QString& o : offered) {
            const QString l = o.toLower();
            if ((l.contains(u"color") || l.contains(u"colour")) && !l.contains(u"48")) return o;
        }
        return {};
    }
    }
    return {};
}

double SnapToRange(double dpi, double min, double max, double quant)
{
    if (max < min) std::swap(min, max);
    double v = std::clamp(dpi, min, max);
    if (quant > 0) {
        v = min + std::floor((v - min) / quant + 0.5) * quant;
        if (v > max) v -= quant;
    }
    return v;
}

double SnapToList(double dpi, const std::vector<double>& offered)
{
    double best = 0;
    double bestDist = INFINITY;
    for (double v : offered) {
        if (!(v > 0)) continue;
        const double d = std::fabs(v - dpi);
        if (d < bestDist || (d == bestDist && v > best)) {
            best = v;
            bestDist = d;
        }
    }
    return best;
}

DeviceChoice ChooseDevice(const std::vector<DeviceInfo>& devices, const QString& name,
                          const QString& vendor, const QString& model)
{
    if (devices.empty()) return {};
    if (!name.isEmpty())
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].name == name) return {int(i), true};
    if (!vendor.isEmpty() || !model.isEmpty())
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].vendor == vendor && devices[i].model == model) return {int(i), true};
    return {0, name.isEmpty() && vendor.isEmpty() && model.isEmpty()};
}

std::optional<Source> ClassifySource(const QString& name)
{
    const QString l = name.toLower();
    if (l.contains(u"duplex")) return Source::FeederDuplex;
    if (l.contains(u"adf") || l.contains(u"feeder")) return Source::Feeder;
    for (const char* glass : {"flatbed", "flat bed", "normal", "document table", "platen", "glass"})
        if (l.contains(QLatin1String(glass))) return Source::Flatbed;
    return std::nullopt;  // film, slides, transparency units
}

QString ChooseSourceName(const QStringList& offered, Source source)
{
    for (const QString& o : offered)
        if (ClassifySource(o) == source) return o;
    return {};
}

namespace {

// The samples of one channel of a row as bytes (depth 8 or 16; 16 keeps the high byte).
inline uint8_t sampleAt(const uchar* row, int index, int depth)
{
    if (depth == 16) {
        uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);  // host byte order, as SANE sends it
        return uint8_t(v >> 8);
    }
    return row[index];
}

bool frameFits(const Frame& f, int channels)
{
    if (f.pixelsPerLine <= 0 || f.lines <= 0 || f.bytesPerLine <= 0) return false;
    if (f.depth != 1 && f.depth != 8 && f.depth != 16) return false;
    const qint64 need = (qint64(f.pixelsPerLine) * channels * f.depth + 7) / 8;
    return f.bytesPerLine >= need && f.data.size() >= qint64(f.bytesPerLine) * f.lines;
}

QImage grayFromFrame(const Frame& f)
{
    if (!frameFits(f, 1)) return {};
    if (f.depth == 1) {
        QImage img(f.pixelsPerLine, f.lines, QImage::Format_Mono);
        if (img.isNull()) return {};
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        const int bytes = (f.pixelsPerLine + 7) / 8;
        for (int y = 0; y < f.lines; ++y) {
            const auto* src = reinterpret_cast<const uchar*>(f.data.constData()) + qint64(y) * f.bytesPerLine;
            uchar* dst = img.scanLine(y);
            for (int i = 0; i < bytes; ++i) dst[i] = uchar(~src[i]);  // SANE's 1 is black
        }
        return img;
    }
    QImage img(f.pixelsPerLine, f.lines, QImage::Format_Grayscale8);
    if (img.isNull()) return {};
    for (int y = 0; y < f.lines; ++y) {
        const auto* src = reinterpret_cast<const uchar*>(f.data.constData()) + qint64(y) * f.bytesPerLine;
        uchar* dst = img.scanLine(y);
        if (f.depth == 8)
            std::memcpy(dst, src, size_t(f.pixelsPerLine));
        else
            for (int x = 0; x < f.pixelsPerLine; ++x) dst[x] = sampleAt(src, x, 16);
    }
    return img;
}

}  // namespace

QImage ImageFromFrames(const std::vector<Frame>& frames)
{
    if (frames.size() == 1) {
        const Frame& f = frames[0];
        if (f.format == SANE_FRAME_GRAY) return grayFromFrame(f);
        if (f.format != SANE_FRAME_RGB || f.depth == 1 || !frameFits(f, 3)) return {};
        QImage img(f.pixelsPerLine, f.lines, QImage::Format_RGB888);
        if (img.isNull()) return {};
        for (int y = 0; y < f.lines; ++y) {
            const auto* src = reinterpret_cast<const uchar*>(f.data.constData()) + qint64(y) * f.bytesPerLine;
            uchar* dst = img.scanLine(y);
            if (f.depth == 8)
                std::memcpy(dst, src, size_t(f.pixelsPerLine) * 3);
            else
                for (int x = 0; x < f.pixelsPerLine * 3; ++x) dst[x] = sampleAt(src, x, 16);
        }
        return img;
    }
    if (frames.size() != 3) return {};
    const Frame* channel[3] = {nullptr, nullptr, nullptr};
    for (const Frame& f : frames) {
        const int c = f.format == SANE_FRAME_RED ? 0 : f.format == SANE_FRAME_GREEN ? 1
                    : f.format == SANE_FRAME_BLUE ? 2 : -1;
        if (c < 0 || channel[c] || f.depth == 1 || !frameFits(f, 1)) return {};
        channel[c] = &f;
    }
    const int w = channel[0]->pixelsPerLine;
    const int h = std::min({channel[0]->lines, channel[1]->lines, channel[2]->lines});
    if (channel[1]->pixelsPerLine != w || channel[2]->pixelsPerLine != w) return {};
    QImage img(w, h, QImage::Format_RGB888);
    if (img.isNull()) return {};
    for (int y = 0; y < h; ++y) {
        uchar* dst = img.scanLine(y);
        for (int c = 0; c < 3; ++c) {
            const Frame& f = *channel[c];
            const auto* src = reinterpret_cast<const uchar*>(f.data.constData()) + qint64(y) * f.bytesPerLine;
            for (int x = 0; x < w; ++x) dst[3 * x + c] = sampleAt(src, x, f.depth);
        }
    }
    return img;
}

namespace {

// A grey row made two-level, eight pixels a byte (white as 1), into a row of zeros. It
// runs on the scanner's thread between two pages of a stack, so sixteen pixels at a time
// where the machine has SSE2 lanes.
void thresholdRow(const uchar* src, uchar* dst, int w)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi8(char(0x80)), zero = _mm_setzero_si128();
    for (; x + 16 <= w; x += 16) {
        // Above 128: v − 128 as a signed byte is above 0.
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), bias);
        const int m = _mm_movemask_epi8(_mm_cmpgt_epi8(v, zero));
        dst[x >> 3] = kReversedBits[size_t(m & 0xff)];
        dst[(x >> 3) + 1] = kReversedBits[size_t((m >> 8) & 0xff)];
    }
#endif
    for (; x < w; ++x)
        if (src[x] > 128) dst[x >> 3] |= uchar(0x80 >> (x & 7));
}

}  // namespace

QImage ToModeImage(const QImage& image, Mode mode)
{
    if (image.isNull()) return {};
    switch (mode) {
    case Mode::Color:
        return image.format() == QImage::Format_RGB888 ? image
                                                       : image.convertToFormat(QImage::Format_RGB888);
    case Mode::Gray:
        return image.format() == QImage::Format_Grayscale8
                   ? image : image.convertToFormat(QImage::Format_Grayscale8);
    case Mode::LineArt: {
        if (image.format() == QImage::Format_Mono) return image;
        const QImage gray = image.format() == QImage::Format_Grayscale8
                                ? image : image.convertToFormat(QImage::Format_Grayscale8);
        QImage mono(gray.width(), gray.height(), QImage::Format_Mono);
        if (mono.isNull()) return {};
        mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < gray.height(); ++y) {
            uchar* dst = mono.scanLine(y);
            std::memset(dst, 0, size_t(mono.bytesPerLine()));
            thresholdRow(gray.constScanLine(y), dst, gray.width());
        }
        return mono;
    }
    }
    return {};
}

// ----- The threads a backend starts -----

namespace {

// Backends that read in a thread of their own (SANE's test backend among them) stop it
// with an asynchronous cancel, at the end of a frame from inside sane_read and from
// sane_cancel. A cancel that lands while that thread is inside malloc or free leaves the
// allocator's lock taken for good: the thread hangs on its own way out and so does the
// join that waits for it, inside sane_read or sane_cancel (or the lock of the loader or of
// the C library's messages, which hangs the next thread started, the next library loaded
// or unloaded). The thread is at risk while it runs, and while it waits to write to its
// full pipe too: sane_cancel closes the pipe first, which wakes the writer into the very
// work the cancel then cuts short. Asleep in any other call (a pause between lines, a
// read from the device), or gone, it is safe. So the last byte of a frame is read only
// once the threads the backend started are gone, a cancelled frame is read on until they
// are asleep elsewhere or gone, and a scan is cancelled only then. The backend's threads
// are those that appeared during its sane_start: the program's own threads started
// meanwhile (a print job's follow-up, say) are not waited for.

using ThreadIds = std::vector<int>;

ThreadIds processThreads()
{
    ThreadIds ids;
    const QStringList names = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& n : names) ids.push_back(n.toInt());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The state letter of a thread of this process ('R' running, 'S' asleep …); 0 when gone.
char threadState(int tid)
{
    QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = f.read(512);
    const int close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line[close + 2] : 0;
}

// True when a thread of this process is asleep in a call where a cancel is safe: any
// but a write (see above).
bool asleepWhereSafe(int tid)
{
    QFile f(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = f.read(64);  // the call's number and arguments, or "running"
    bool ok = false;
    const long call = line.left(line.indexOf(' ')).toLong(&ok);
    return ok && call >= 0 && call != SYS_write && call != SYS_writev;
}

enum class Until { Gone, AsleepOrGone };

// The threads in `after` that are not in `before` (both sorted).
ThreadIds startedBetween(const ThreadIds& before, const ThreadIds& after)
{
    ThreadIds started;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(started));
    return started;
}

// True when every one of the backend's threads (except this one) is gone, or asleep
// where a cancel is safe as well.
bool backendThreadsAre(const ThreadIds& backend, Until until)
{
    const int self = int(gettid());
    for (int tid : backend) {
        if (tid == self) continue;
        const char state = threadState(tid);
        if (state == 0 || state == 'Z' || state == 'X') continue;
        if (until == Until::AsleepOrGone && state == 'S' && asleepWhereSafe(tid)) continue;
        return false;
    }
    return true;
}

// Waits, at most maxMs, until those threads are gone, or asleep where it is safe as well.
void waitForBackendThreads(const ThreadIds& backend, Until until, int maxMs)
{
    WaitUntil([&] { return backendThreadsAre(backend, until); }, maxMs, std::chrono::microseconds(200));
}

// A reader's last free and its exit take microseconds, and it blocks in its write as soon
// as nobody reads; the bounds are for a loaded machine and a driver that keeps a thread.
constexpr int kReaderEndWaitMs = 500;
constexpr int kReaderSleepWaitMs = 2000;

}  // namespace

// ----- The session -----

namespace {

// One open device and the scan or listing that uses it; calls into SANE for its handle
// are made only by the worker that holds its lock. A session whose worker does not come
// back from the driver is given up (Abandon): it keeps its lock and its handle, and the
// next scan starts a new session that opens the device afresh.
struct Session {
    std::mutex lock;                 // held by a scan or a listing from start to end
    SANE_Handle handle = nullptr;    // the open device
    QString handleName;
    DeviceInfo handleInfo;
    ThreadIds backendThreads;        // the threads the last sane_start started
    // Guarded by the registry's lock.
    ScanProgress* running = nullptr;
    bool abandoned = false;
};

struct Registry {
    std::mutex lock;                 // held briefly, never across a SANE call
    std::shared_ptr<Session> current = std::make_shared<Session>();
    std::vector<std::pair<QString, QString>> overrides;
    int stuck = 0;                   // sessions given up whose worker is still in the driver
    std::mutex initLock;
    bool initialised = false;        // guarded by initLock
};

// Never destroyed: a worker given up may come back from the driver while the program ends.
Registry& registry()
{
    static auto* r = new Registry;
    return *r;
}

std::shared_ptr<Session> currentSession(ScanProgress* progress)
{
    Registry& r = registry();
    std::lock_guard g(r.lock);
    if (progress) r.current->running = progress;
    return r.current;
}

// Ends a worker's use of its session; true when the session was given up meanwhile.
bool leaveSession(const std::shared_ptr<Session>& s)
{
    Registry& r = registry();
    std::lock_guard g(r.lock);
    s->running = nullptr;
    if (!s->abandoned) return false;
    --r.stuck;
    return true;
}

bool ensureInit()
{
    Registry& r = registry();
    std::lock_guard g(r.initLock);
    if (r.initialised) return true;
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return false;
    r.initialised = true;
    return true;
}

void closeDevice(Session& s)
{
    if (!s.handle) return;
    sane_close(s.handle);
    s.handle = nullptr;
    s.handleName.clear();
    s.handleInfo = {};
}

std::vector<DeviceInfo> listDevices()
{
    std::vector<DeviceInfo> out;
    if (!ensureInit()) return out;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return out;
    for (int i = 0; list[i]; ++i) {
        const SANE_Device* d = list[i];
        out.push_back({QString::fromUtf8(d->name ? d->name : ""),
                       QString::fromUtf8(d->vendor ? d->vendor : ""),
                       QString::fromUtf8(d->model ? d->model : ""),
                       QString::fromUtf8(d->type ? d->type : "")});
    }
    return out;
}

// The options of an open device, looked up by name each time (a set may reload them).
class Options {
public:
    struct Range {
        double min = 0;
        double max = 0;
    };

    explicit Options(SANE_Handle h) : h_(h) {}

    int find(const char* name) const
    {
        SANE_Int count = 0;
        const SANE_Option_Descriptor* d0 = sane_get_option_descriptor(h_, 0);
        if (!d0 || sane_control_option(h_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
            return -1;
        for (int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(h_, i);
            if (d && d->name && std::strcmp(d->name, name) == 0) return i;
        }
        return -1;
    }

    const SANE_Option_Descriptor* desc(int i) const { return i > 0 ? sane_get_option_descriptor(h_, i) : nullptr; }

    bool settable(int i) const
    {
        const auto* d = desc(i);
        return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
    }

    // A number option (int or fixed, one value) as a double; none when it is not one.
    std::optional<double> get(int i) const
    {
        const auto* d = desc(i);
        if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size < SANE_Int(sizeof(SANE_Word)))
            return std::nullopt;
        std::vector<SANE_Word> buf(size_t(d->size) / sizeof(SANE_Word) + 1);
        if (sane_control_option(h_, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
            return std::nullopt;
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(buf[0]) : double(buf[0]);
    }

    bool set(int i, double v) const
    {
        const auto* d = desc(i);
        if (!settable(i) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED)) return false;
        std::vector<SANE_Word> buf(size_t(std::max<SANE_Int>(d->size, sizeof(SANE_Word))) / sizeof(SANE_Word));
        const SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_Word(SANE_FIX(v)) : SANE_Word(std::lround(v));
        std::fill(buf.begin(), buf.end(), w);
        return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
    }

    bool setString(int i, const QString& value) const
    {
        const auto* d = desc(i);
        if (!settable(i)) return false;
        switch (d->type) {
        case SANE_TYPE_STRING: {
            QByteArray b = value.toUtf8();
            std::vector<char> buf(size_t(std::max<SANE_Int>(d->size, SANE_Int(b.size()) + 1)), 0);
            std::memcpy(buf.data(), b.constData(), size_t(b.size()));
            return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
        }
        case SANE_TYPE_BOOL: {
            SANE_Bool v = (value == u"true" || value == u"1" || value == u"yes") ? SANE_TRUE : SANE_FALSE;
            return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, &v, nullptr) == SANE_STATUS_GOOD;
        }
        case SANE_TYPE_INT:
        case SANE_TYPE_FIXED: {
            bool ok = false;
            const double v = value.toDouble(&ok);
            return ok && set(i, v);
        }
        default: return false;
        }
    }

    QStringList strings(int i) const
    {
        QStringList out;
        const auto* d = desc(i);
        if (d && d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            for (const SANE_String_Const* p = d->constraint.string_list; p && *p; ++p)
                out << QString::fromUtf8(*p);
        return out;
    }

    // The range of a number option; none when it has none.
    std::optional<Range> range(int i) const
    {
        const auto* d = desc(i);
        if (!d) return std::nullopt;
        auto val = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range)
            return Range{val(d->constraint.range->min), val(d->constraint.range->max)};
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list && d->constraint.word_list[0] > 0) {
            const SANE_Word* wl = d->constraint.word_list;
            Range r{val(wl[1]), val(wl[1])};
            for (int k = 1; k <= wl[0]; ++k) {
                r.min = std::min(r.min, val(wl[k]));
                r.max = std::max(r.max, val(wl[k]));
            }
            return r;
        }
        return std::nullopt;
    }

    // The value the option offers nearest to v.
    double snap(int i, double v) const
    {
        const auto* d = desc(i);
        if (!d) return v;
        auto val = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            const SANE_Range* r = d->constraint.range;
            return SnapToRange(v, val(r->min), val(r->max), val(r->quant));
        }
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
            std::vector<double> list;
            for (int k = 1; k <= d->constraint.word_list[0]; ++k) list.push_back(val(d->constraint.word_list[k]));
            const double s = SnapToList(v, list);
            return s > 0 ? s : v;
        }
        return v;
    }

    SANE_Handle handle() const { return h_; }

    SANE_Unit unit(int i) const
    {
        const auto* d = desc(i);
        return d ? d->unit : SANE_UNIT_NONE;
    }

private:
    SANE_Handle h_;
};

bool wantsRetry(SANE_Status st) { return st == SANE_STATUS_DEVICE_BUSY; }

// Sleeps in short steps; false when the scan was cancelled meanwhile.
bool pause(ScanProgress& p, int ms)
{
    return !WaitUntil([&p] { return p.cancelled.load(); }, ms, std::chrono::milliseconds(25));
}

SANE_Status openDevice(Session& s, const QString& name, ScanProgress& progress)
{
    if (s.handle && s.handleName == name) return SANE_STATUS_GOOD;
    closeDevice(s);
    SANE_Status st = SANE_STATUS_GOOD;
    for (int attempt = 1; attempt <= kBusyAttempts; ++attempt) {
        SANE_Handle h = nullptr;
        st = sane_open(name.toUtf8().constData(), &h);
        if (st == SANE_STATUS_GOOD && h) {
            s.handle = h;
            s.handleName = name;
            return st;
        }
        if (!wantsRetry(st) || attempt == kBusyAttempts || !pause(progress, kBusyPauseMs)) break;
    }
    return st == SANE_STATUS_GOOD ? SANE_STATUS_INVAL : st;
}

// The device's unit per inch for an area option.
double perInch(const Options& o, int i, double dpi)
{
    return o.unit(i) == SANE_UNIT_PIXEL ? dpi : 25.4;
}

struct Prepared {
    double dpi = 0;
    QRectF area;  // inches
    QRectF bed;   // inches
};

// Puts the device on the source asked for, when it offers a choice: also back on the
// flatbed after a stack from the feeder. The source comes first, as the bed and the
// resolutions may depend on it.
void setSource(const Options& o, Source source)
{
    const int i = o.find(SANE_NAME_SCAN_SOURCE);
    if (i <= 0 || !o.settable(i)) return;
    const QString name = ChooseSourceName(o.strings(i), source);
    if (!name.isEmpty()) o.setString(i, name);
}

// Sets source, mode, depth, resolution and area (a device may lack any of them), then the
// overrides; returns what the device took.
Prepared prepare(Session& s, const ScanRequest& r, const std::vector<std::pair<QString, QString>>& overrides)
{
    Prepared out;
    Options o(s.handle);
    setSource(o, r.source);
    const int modeOpt = o.find(SANE_NAME_SCAN_MODE);
    if (modeOpt > 0 && o.settable(modeOpt)) {
        const QStringList offered = o.strings(modeOpt);
        QString name = ChooseModeName(offered, r.mode);
        // Line art without a line-art mode: grey, thresholded afterwards. Grey without a
        // grey mode: colour, converted. Colour without colour: grey.
        if (name.isEmpty() && r.mode == Mode::LineArt) name = ChooseModeName(offered, Mode::Gray);
        if (name.isEmpty() && r.mode == Mode::Gray) name = ChooseModeName(offered, Mode::Color);
        if (name.isEmpty() && r.mode == Mode::Color) name = ChooseModeName(offered, Mode::Gray);
        if (!name.isEmpty()) o.setString(modeOpt, name);
    }
    const int depthOpt = o.find(SANE_NAME_BIT_DEPTH);
    if (depthOpt > 0 && o.settable(depthOpt)) {
        const bool lineArtMode = o.get(depthOpt) == 1 && r.mode == Mode::LineArt;
        if (!lineArtMode && o.snap(depthOpt, 8) == 8) o.set(depthOpt, 8);
    }

    int resOpt = o.find(SANE_NAME_SCAN_RESOLUTION);
    const double wanted = r.dpi > 0 ? r.dpi : 1;
    if (resOpt > 0 && o.settable(resOpt)) {
        o.set(resOpt, o.snap(resOpt, wanted));
    } else {
        const int xr = o.find(SANE_NAME_SCAN_X_RESOLUTION), yr = o.find(SANE_NAME_SCAN_Y_RESOLUTION);
        if (xr > 0) o.set(xr, o.snap(xr, wanted));
        if (yr > 0) o.set(yr, o.snap(yr, wanted));
        resOpt = xr;
    }
    const double dpi = resOpt > 0 ? o.get(resOpt).value_or(wanted) : wanted;
    out.dpi = dpi;

    const char* names[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y};
    const double inches[4] = {r.areaInches.left(), r.areaInches.top(), r.areaInches.right(), r.areaInches.bottom()};
    double used[4] = {inches[0], inches[1], inches[2], inches[3]};
    double bed[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const int i = o.find(names[k]);
        if (i <= 0) continue;
        const double per = perInch(o, i, dpi);
        const std::optional<Options::Range> range = o.range(i);
        const double min = range ? range->min : 0, max = range ? range->max : 0;
        if (range) bed[k] = (k < 2 ? min : max) / per;
        double v = r.wholeBed ? (k < 2 ? min : max) : inches[k] * per;
        if (range) v = std::clamp(v, min, max);
        if (o.settable(i)) o.set(i, o.snap(i, v));
        if (const std::optional<double> back = o.get(i)) used[k] = *back / per;
    }
    out.area = QRectF(QPointF(used[0], used[1]), QPointF(used[2], used[3]));
    out.bed = QRectF(QPointF(bed[0], bed[1]), QPointF(bed[2], bed[3]));

    for (const auto& [name, value] : overrides) {
        const int i = o.find(name.toUtf8().constData());
        if (i > 0) o.setString(i, value);
    }
    return out;
}

constexpr qint64 kReadChunk = qint64(1) << 20;
constexpr int kDrainMs = 1000;

// How much to ask of sane_read when `left` bytes of the frame remain (-1: not known) and
// `want` would fit: the read that ends the frame ends the backend's reader thread too,
// so all but the last byte first, and the last once that thread is gone.
qint64 holdBackLast(const Session& s, qint64 left, qint64 want)
{
    if (left < 0 || want < left) return want;
    if (left > 1) return left - 1;
    waitForBackendThreads(s.backendThreads, Until::Gone, kReaderEndWaitMs);
    return 1;
}

// After a cancel, what the device still sends of the frame is read and dropped for a
// moment, until the backend's threads are gone or asleep where a stop is safe: a reader
// that ends by itself is never stopped in the middle of its work, and a stop that comes
// finds it asleep, not waiting to write to a pipe that the stop closes under it.
void drainFrame(Session& s, qint64 left)
{
    std::vector<SANE_Byte> scratch(size_t(64) << 10);
    QElapsedTimer clock;
    clock.start();
    while (left != 0 && clock.elapsed() < kDrainMs && !backendThreadsAre(s.backendThreads, Until::AsleepOrGone)) {
        const qint64 want = holdBackLast(s, left, qint64(scratch.size()));
        SANE_Int len = 0;
        if (sane_read(s.handle, scratch.data(), SANE_Int(want), &len) != SANE_STATUS_GOOD) return;
        if (left > 0) left -= std::min<qint64>(len, left);
    }
}

// A frame that is whole is read on to the backend's end of frame, as SANE wants of a
// frontend, so that the backend ends the frame itself: a cancel in place of that end is,
// for a network scanner, a job stopped in the middle, whose driver may never finish
// closing it. Bytes beyond the frame announced are dropped, up to a bound.
void readToEndOfFrame(Session& s)
{
    constexpr qint64 kSurplusMax = qint64(1) << 20;
    std::vector<SANE_Byte> scratch(size_t(4) << 10);
    for (qint64 surplus = 0; surplus <= kSurplusMax;) {
        SANE_Int len = 0;
        if (sane_read(s.handle, scratch.data(), SANE_Int(scratch.size()), &len) != SANE_STATUS_GOOD) return;
        surplus += std::max<SANE_Int>(len, 1);
    }
}

// Reads one frame into the page. SANE_STATUS_GOOD when it is whole.
int readFrame(Session& s, const SANE_Parameters& p, PageAssembler& page, ScanProgress& progress,
              qint64 totalBefore, qint64 totalExpected)
{
    const FrameFormat format{p.format, p.depth, p.bytes_per_line, p.pixels_per_line, p.lines > 0 ? p.lines : -1};
    if (const int st = page.beginFrame(format); st != 0) {
        drainFrame(s, p.lines > 0 ? qint64(p.bytes_per_line) * p.lines : -1);
        return st;
    }
    qint64 got = 0;
    bool ended = false;  // the backend said that the frame ends
    for (;;) {
        if (progress.cancelled.load()) {
            drainFrame(s, page.bytesLeft());
            return SANE_STATUS_CANCELLED;
        }
        const qint64 left = page.bytesLeft();
        if (left == 0) break;  // the whole frame is here
        const PageAssembler::Place place = page.place();
        if (!place.at) {
            drainFrame(s, -1);
            return place.status;
        }
        const qint64 want = holdBackLast(s, left, std::min(place.room, kReadChunk));
        SANE_Int len = 0;
        const SANE_Status st = sane_read(s.handle, place.at, SANE_Int(want), &len);
        if (st == SANE_STATUS_EOF) {
            ended = true;
            break;
        }
        if (st != SANE_STATUS_GOOD) return st;
        if (len > 0) {
            page.advance(std::min<qint64>(len, want));
            got += len;
        }
        if (totalExpected > 0)
            progress.permille.store(int(std::min<qint64>(1000, (totalBefore + got) * 1000 / totalExpected)));
    }
    if (page.bytesLeft() > 0) return kStatusIncomplete;
    if (!ended) readToEndOfFrame(s);
    return page.endFrame() ? SANE_STATUS_GOOD : kStatusIncomplete;
}

// One try: start, read every frame into the page. The device is left started on failure.
int scanOnce(Session& s, ScanProgress& progress, PageAssembler& page)
{
    for (int frames = 0;;) {
        if (progress.cancelled.load()) return SANE_STATUS_CANCELLED;
        s.backendThreads.clear();
        // A page beyond the limit is refused before the device starts, from the
        // parameters it announces (checked again once it has started).
        if (SANE_Parameters ahead{}; frames == 0 && sane_get_parameters(s.handle, &ahead) == SANE_STATUS_GOOD &&
                                     ahead.lines > 0 && ahead.bytes_per_line > 0 &&
                                     qint64(ahead.bytes_per_line) * ahead.lines > MaxImageBytes())
            return kStatusTooLarge;
        const ThreadIds beforeStart = processThreads();
        SANE_Status st = sane_start(s.handle);
        s.backendThreads = startedBetween(beforeStart, processThreads());
        if (st != SANE_STATUS_GOOD) return st;
        SANE_Parameters p{};
        st = sane_get_parameters(s.handle, &p);
        if (st != SANE_STATUS_GOOD) return st;
        const bool threePass = p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN ||
                               p.format == SANE_FRAME_BLUE;
        const qint64 frameBytes = p.lines > 0 ? qint64(p.bytes_per_line) * p.lines : -1;
        const qint64 total = frameBytes > 0 ? frameBytes * (threePass ? 3 : 1) : -1;
        const int rs = readFrame(s, p, page, progress, frameBytes > 0 ? frameBytes * frames : 0, total);
        if (rs != SANE_STATUS_GOOD) return rs;
        ++frames;
        if (p.last_frame || frames >= 3) break;
    }
    return SANE_STATUS_GOOD;
}

// Stops a scan that failed or was cancelled, once the backend's threads are safe to stop:
// gone, or else asleep where it is safe (at once when they are already).
void cancelScan(Session& s)
{
    if (!backendThreadsAre(s.backendThreads, Until::AsleepOrGone)) {
        waitForBackendThreads(s.backendThreads, Until::Gone, kReaderEndWaitMs);
        waitForBackendThreads(s.backendThreads, Until::AsleepOrGone, kReaderSleepWaitMs);
    }
    sane_cancel(s.handle);
}

struct Opened {
    int status = kStatusNoDevice;
    DeviceInfo device;  // the device chosen, also when it is not open (kStatusDeviceGone)
};

// Finds the device asked for (or the one still open) and opens it. SANE_STATUS_GOOD, or
// kStatusNoDevice, kStatusDeviceGone, kStatusCannotOpen or SANE_STATUS_CANCELLED with the
// device closed.
Opened openRequested(Session& s, const ScanRequest& request, ScanProgress& progress)
{
    if (!ensureInit()) return {};
    if (s.handle && (request.device.name.isEmpty() || request.device.name == s.handleName)) {
        // The device of the last scan is still open: no probing (network backends take
        // seconds). A device that went away fails at its start and is closed.
        return {SANE_STATUS_GOOD, s.handleInfo};
    }
    const std::vector<DeviceInfo> devices = listDevices();
    const DeviceChoice choice =
        ChooseDevice(devices, request.device.name, request.device.vendor, request.device.model);
    if (choice.index < 0) return {};
    Opened out{SANE_STATUS_GOOD, devices[size_t(choice.index)]};
    if (!choice.remembered && !request.acceptOtherDevice) {
        out.status = kStatusDeviceGone;  // said before another is used
        return out;
    }
    if (const int status = openDevice(s, out.device.name, progress); status != SANE_STATUS_GOOD) {
        closeDevice(s);
        out.status = status == SANE_STATUS_CANCELLED ? status : kStatusCannotOpen;
        return out;
    }
    s.handleInfo = out.device;
    return out;
}

ScanResult scanLocked(Session& s, const ScanRequest& request, ScanProgress& progress,
                      const std::vector<std::pair<QString, QString>>& overrides)
{
    ScanResult result;
    if (!std::isfinite(request.dpi) || (!request.wholeBed && !(request.areaInches.width() > 0 &&
                                                               request.areaInches.height() > 0))) {
        result.status = kStatusBadRequest;
        return result;
    }
    const Opened opened = openRequested(s, request, progress);
    result.device = opened.device;
    if (opened.status != SANE_STATUS_GOOD) {
        result.status = opened.status;
        return result;
    }
    int status = SANE_STATUS_GOOD;

    const Prepared prep = prepare(s, request, overrides);
    result.dpi = prep.dpi;
    result.areaInches = prep.area;
    result.bedInches = prep.bed;

    QImage image;
    for (int attempt = 1; attempt <= kBusyAttempts; ++attempt) {
        result.attempts = attempt;
        PageAssembler page;
        status = scanOnce(s, progress, page);
        if (status == SANE_STATUS_GOOD) {
            image = page.take();
            break;
        }
        cancelScan(s);
        if (!wantsRetry(SANE_Status(status)) || attempt == kBusyAttempts || !pause(progress, kBusyPauseMs))
            break;
    }
    if (progress.cancelled.load() && status == SANE_STATUS_GOOD) status = SANE_STATUS_CANCELLED;
    if (status == SANE_STATUS_GOOD) {
        sane_cancel(s.handle);  // ends the scan; the device stays open for the next one
        result.image = ToModeImage(image, request.mode);
        if (result.image.isNull()) status = SANE_STATUS_UNSUPPORTED;
    }
    if (status != SANE_STATUS_GOOD) {
        result.image = QImage();
        closeDevice(s);  // the next scan opens it afresh
    }
    result.status = status;
    return result;
}

}  // namespace

std::vector<DeviceInfo> ListDevices()
{
    const std::shared_ptr<Session> s = currentSession(nullptr);
    std::lock_guard g(s->lock);
    return listDevices();
}

ScanResult Scan(const ScanRequest& request, ScanProgress& progress)
{
    const std::shared_ptr<Session> s = currentSession(&progress);
    std::vector<std::pair<QString, QString>> overrides;
    {
        Registry& r = registry();
        std::lock_guard g(r.lock);
        overrides = r.overrides;
    }
    ScanResult result;
    {
        std::lock_guard g(s->lock);
        result = scanLocked(*s, request, progress, overrides);
        if (leaveSession(s)) {
            // Given up while in the driver: nobody waits for this page any more.
            closeDevice(*s);
            result.image = QImage();
            result.status = kStatusAbandoned;
        }
    }
    progress.permille.store(1000);
    return result;
}

// ----- The document feeder -----

std::vector<Source> SourcesOf(const DeviceInfo& device)
{
    const std::shared_ptr<Session> s = currentSession(nullptr);
    std::lock_guard g(s->lock);
    ScanProgress progress;
    ScanRequest request;
    request.device = device;
    request.acceptOtherDevice = true;
    if (openRequested(*s, request, progress).status != SANE_STATUS_GOOD) return {};
    const Options o(s->handle);
    const int i = o.find(SANE_NAME_SCAN_SOURCE);
    std::vector<Source> out;
    if (i > 0) {
        const QStringList offered = o.strings(i);
        for (Source k : {Source::Flatbed, Source::Feeder, Source::FeederDuplex})
            if (!ChooseSourceName(offered, k).isEmpty()) out.push_back(k);
    }
    if (out.empty()) out.push_back(Source::Flatbed);
    return out;
}

namespace {

// True when the device now takes its pages from the feeder.
bool onFeeder(const Options& o)
{
    const int i = o.find(SANE_NAME_SCAN_SOURCE);
    const auto* d = o.desc(i);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0) return false;
    std::vector<char> buf(size_t(d->size) + 1, 0);
    if (sane_control_option(o.handle(), i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    const auto source = ClassifySource(QString::fromUtf8(buf.data()));
    return source == Source::Feeder || source == Source::FeederDuplex;
}

FeederResult scanFeederLocked(Session& s, const ScanRequest& request, ScanProgress& progress,
                              const std::vector<std::pair<QString, QString>>& overrides,
                              const std::function<bool(ScanResult&&)>& page)
{
    FeederResult out;
    if (!std::isfinite(request.dpi) || !(request.areaInches.width() > 0 && request.areaInches.height() > 0)) {
        out.status = kStatusBadRequest;
        return out;
    }
    const Opened opened = openRequested(s, request, progress);
    if (opened.status != SANE_STATUS_GOOD) {
        out.status = opened.status;
        return out;
    }
    const DeviceInfo& device = opened.device;
    int status = SANE_STATUS_GOOD;
    const Prepared prep = prepare(s, request, overrides);
    // A device that cannot feed (the source asked for is not there) gives its one page.
    const bool fed = onFeeder(Options(s.handle));

    int attempts = 0;
    for (;;) {
        progress.permille.store(-1);
        ++attempts;
        PageAssembler assembler;
        status = scanOnce(s, progress, assembler);
        // A busy device at the first page is tried again, as for a single scan.
        if (wantsRetry(SANE_Status(status)) && out.pages == 0 && attempts < kBusyAttempts) {
            cancelScan(s);
            if (pause(progress, kBusyPauseMs)) continue;
            status = SANE_STATUS_CANCELLED;
        }
        if (status == SANE_STATUS_GOOD && progress.cancelled.load()) status = SANE_STATUS_CANCELLED;
        if (status != SANE_STATUS_GOOD) break;
        ScanResult r;
        r.image = ToModeImage(assembler.take(), request.mode);
        if (r.image.isNull()) {
            status = SANE_STATUS_UNSUPPORTED;
            break;
        }
        r.status = SANE_STATUS_GOOD;
        r.device = device;
        r.dpi = prep.dpi;
        r.areaInches = prep.area;
        r.bedInches = prep.bed;
        r.attempts = attempts;
        progress.permille.store(1000);
        ++out.pages;
        if (!page(std::move(r))) {
            status = SANE_STATUS_CANCELLED;
            break;
        }
        if (!fed) {
            status = SANE_STATUS_NO_DOCS;
            break;
        }
    }
    // The stack ends with one cancel, once the backend's reader is safe to stop.
    cancelScan(s);
    if (status != SANE_STATUS_NO_DOCS) closeDevice(s);  // the next scan opens it afresh
    out.status = status;
    return out;
}

}  // namespace

FeederResult ScanFeeder(const ScanRequest& request, ScanProgress& progress,
                        const std::function<bool(ScanResult&&)>& page)
{
    const std::shared_ptr<Session> s = currentSession(&progress);
    std::vector<std::pair<QString, QString>> overrides;
    {
        Registry& r = registry();
        std::lock_guard g(r.lock);
        overrides = r.overrides;
    }
    std::lock_guard g(s->lock);
    FeederResult out = scanFeederLocked(*s, request, progress, overrides, page);
    if (leaveSession(s)) {
        closeDevice(*s);
        out.status = kStatusAbandoned;
    }
    return out;
}

void CancelScan(ScanProgress& progress) { progress.cancelled.store(true); }

bool Abandon(ScanProgress& progress)
{
    progress.cancelled.store(true);
    Registry& r = registry();
    std::lock_guard g(r.lock);
    if (r.current->running != &progress) return false;
    r.current->abandoned = true;
    ++r.stuck;
    r.current = std::make_shared<Session>();
    return true;
}

int AbandonedSessions()
{
    Registry& r = registry();
    std::lock_guard g(r.lock);
    return r.stuck;
}

void Shutdown()
{
    Registry& r = registry();
    const std::shared_ptr<Session> s = currentSession(nullptr);
    std::lock_guard g(s->lock);
    closeDevice(*s);
    std::lock_guard i(r.initLock);
    bool stuck = false;
    {
        std::lock_guard l(r.lock);
        stuck = r.stuck > 0;
    }
    // With a worker still inside a driver, SANE stays as it is until the process ends.
    if (r.initialised && !stuck) {
        sane_exit();
        r.initialised = false;
    }
}

void SetOptionOverrides(std::vector<std::pair<QString, QString>> overrides)
{
    Registry& r = registry();
    std::lock_guard g(r.lock);
    r.overrides = std::move(overrides);
}

}  // namespace imaging::sane
