/*
 * Drives a scanner through SANE and turns what it sends into a QImage in the mode asked for. A
 * scan opens or reuses a device, sets its options, reads the frames and converts them; a feeder
 * run repeats the last two steps for each page. One process-wide Session keeps the device open
 * between calls, and its lock is held for a whole scan, so other calls that use the device wait.
 * Cancelling crosses threads by a flag that the read loop polls, and by a second, short-lived lock
 * through which ForceCancel reaches the running handle.
 */
#include "imaging/sane_scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace imaging::sane {

// ----- Pure rules -----

namespace {

bool sameName(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

}  // namespace

// The table's order decides, not the device's: for line art, an offer of "Monochrome" and "Binary"
// gives "Binary". The result is the device's own spelling, ready to be set as the option's value;
// empty means no match, and prepare then tries another mode.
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
            // Looser search for names outside the table: "Grey Fast" is taken, while "Gray[Error
            // Diffusion]", which is dithered, and "16bit Gray" are passed over.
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

// Steps count from min, not from zero: 310 in 75..600 with steps of 25 lies 9.4 steps up, is
// rounded to 9 and gives 300. A quant of 0 means no steps, so the clamped value stands.
double SnapToRange(double dpi, double min, double max, double quant)
{
    if (max < min) std::swap(min, max);
    double v = std::clamp(dpi, min, max);
    if (quant > 0) {
        v = min + std::floor((v - min) / quant + 0.5) * quant;
        // Rounding up can overshoot when the range is no whole number of steps: 250 in 100..250 by
        // 100 rounds to 300 and is taken back to 200.
        if (v > max) v -= quant;
    }
    return v;
}

// A tie goes to the larger value: 250 between 200 and 300 gives 300. Entries of 0 or less are
// skipped, and 0 is returned when nothing usable is left.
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

// An exact name wins, then vendor and model together, then simply the first device; -1 comes only
// from an empty list. A request for a device that is not listed can therefore end on another one,
// which is why the scan results carry the device used.
int ChooseDevice(const std::vector<DeviceInfo>& devices, const QString& name,
                 const QString& vendor, const QString& model)
{
    if (devices.empty()) return -1;
    if (!name.isEmpty())
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].name == name) return int(i);
    if (!vendor.isEmpty() || !model.isEmpty())
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].vendor == vendor && devices[i].model == model) return int(i);
    return 0;
}

std::optional<Source> ClassifySource(const QString& name)
{
    const QString l = name.toLower();
    // Tested before the plain feeder, since a name such as "ADF Duplex" matches both.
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

// Guards the copy loops below, which do not check bounds themselves. A row may be longer than its
// pixels need, but not shorter: 2550 pixels take 319 bytes at 1 bit and 7650 as 8-bit RGB.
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
        // Index 0 is black and 1 is white, the same layout ToModeImage builds, so a line-art scan
        // passes through that function unchanged.
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        // Only the bytes that hold pixels are copied, as the padding of the device's rows and of
        // QImage's rows can differ.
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

// Accepts one grey or RGB frame, or three single-colour frames that are interleaved into RGB.
// Anything else, as well as a frame too small for its stated size, gives a null image, which the
// callers report as unsupported.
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
        // The three passes may arrive in any order, but each colour exactly once: a second red
        // frame fails here, so no channel pointer can be left null after the loop.
        if (c < 0 || channel[c] || f.depth == 1 || !frameFits(f, 1)) return {};
        channel[c] = &f;
    }
    const int w = channel[0]->pixelsPerLine;
    // Passes may differ in length; the shortest sets the height, so that no channel is read past
    // its end. Widths have to agree, because the samples are interleaved pixel by pixel.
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

// Brings the image to the format of the requested mode, which matters when prepare had to settle
// for a substitute mode. An image already in that format is returned as it is.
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
            const uchar* src = gray.constScanLine(y);
            uchar* dst = mono.scanLine(y);
            // A new QImage has undefined pixels. Zero is black, so the loop has only the white
            // bits to set.
            std::memset(dst, 0, size_t(mono.bytesPerLine()));
            // Values up to 128 stay black and 129 is the first white. The leftmost pixel is the
            // highest bit: pixel 10 lands in byte 1 with the mask 0x20.
            for (int x = 0; x < gray.width(); ++x)
                if (src[x] > 128) dst[x >> 3] |= uchar(0x80 >> (x & 7));  // white
        }
        return mono;
    }
    }
    return {};
}

// ----- The session -----

namespace {

// Where both locks are needed, lock is taken first and cancelLock second. No code takes lock while
// it holds cancelLock, which rules out a deadlock between a scan and ForceCancel.
struct Session {
    std::mutex lock;              // held by a scan or a listing from start to end
    bool initialised = false;
    SANE_Handle handle = nullptr; // the open device
    QString handleName;
    // What openRequested reports when it reuses the open device without a new listing.
    DeviceInfo handleInfo;
    // Name and value pairs that prepare applies after its own settings.
    std::vector<std::pair<QString, QString>> overrides;

    std::mutex cancelLock;        // guards the two below, for CancelScan
    SANE_Handle scanning = nullptr;
    ScanProgress* progress = nullptr;
};

Session& session()
{
    static Session s;
    return s;
}

// With the session lock held.
bool ensureInit(Session& s)
{
    if (s.initialised) return true;
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return false;
    s.initialised = true;
    return true;
}

// Does nothing without an open device, so failure paths can call it in any state. Name and info go
// together with the handle, because openDevice and openRequested decide on reuse by them.
void closeDevice(Session& s)
{
    if (!s.handle) return;
    sane_close(s.handle);
    s.handle = nullptr;
    s.handleName.clear();
    s.handleInfo = {};
}

// The caller holds the session lock. An empty list can mean a failed initialisation or query as
// well as no device.
std::vector<DeviceInfo> listLocked(Session& s)
{
    std::vector<DeviceInfo> out;
    if (!ensureInit(s)) return out;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return out;
    for (int i = 0; list[i]; ++i) {
        const SANE_Device* d = list[i];
        // SANE owns the list and may drop it at the next query, so the strings are copied; a null
        // one becomes empty.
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
    explicit Options(SANE_Handle h) : h_(h) {}

    // Option 0 holds the number of options, itself included, so the search runs from 1 to count -
    // 1. Names are unique by use but indexes are not stable, so callers ask again instead of
    // keeping an index across scans.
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

    // Gives null for -1 and 0, so the methods below can take the result of find directly and
    // simply fail for an option the device lacks.
    const SANE_Option_Descriptor* desc(int i) const { return i > 0 ? sane_get_option_descriptor(h_, i) : nullptr; }

    bool settable(int i) const
    {
        const auto* d = desc(i);
        return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
    }

    // A number option (int or fixed, one value) as a double.
    bool get(int i, double* out) const
    {
        const auto* d = desc(i);
        if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size < SANE_Int(sizeof(SANE_Word)))
            return false;
        // The device writes d->size bytes, which for an array option is more than one word, so the
        // buffer follows the size and only the first word is used.
        std::vector<SANE_Word> buf(size_t(d->size) / sizeof(SANE_Word) + 1);
        if (sane_control_option(h_, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD) return false;
        *out = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(buf[0]) : double(buf[0]);
        return true;
    }

    // Takes the value in the option's own unit. Fixed-point options get it through SANE_FIX,
    // integer ones rounded, so 299.6 becomes 300; an array option gets the same value in each
    // element. The device may still adjust it, which is why prepare reads important values back.
    bool set(int i, double v) const
    {
        const auto* d = desc(i);
        if (!settable(i) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED)) return false;
        std::vector<SANE_Word> buf(size_t(std::max<SANE_Int>(d->size, sizeof(SANE_Word))) / sizeof(SANE_Word));
        const SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_Word(SANE_FIX(v)) : SANE_Word(std::lround(v));
        std::fill(buf.begin(), buf.end(), w);
        return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
    }

    // Converts text to whatever type the option has, so that mode names and the overrides share
    // one path. Text that is no number fails for a numeric option.
    bool setString(int i, const QString& value) const
    {
        const auto* d = desc(i);
        if (!settable(i)) return false;
        switch (d->type) {
        case SANE_TYPE_STRING: {
            QByteArray b = value.toUtf8();
            // At least the option's full size, not just the text's: a backend may write the value
            // it really chose back into this buffer.
            std::vector<char> buf(size_t(std::max<SANE_Int>(d->size, SANE_Int(b.size()) + 1)), 0);
            std::memcpy(buf.data(), b.constData(), size_t(b.size()));
            return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
        }
        case SANE_TYPE_BOOL: {
            // Only these exact spellings switch the option on; other text, "True" included,
            // switches it off.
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

    // Empty for an option without a string list; the name choosers then find nothing and the
    // option is left alone.
    QStringList strings(int i) const
    {
        QStringList out;
        const auto* d = desc(i);
        if (d && d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            for (const SANE_String_Const* p = d->constraint.string_list; p && *p; ++p)
                out << QString::fromUtf8(*p);
        return out;
    }

    // The range of a number option; false when it has none.
    bool range(int i, double* min, double* max) const
    {
        const auto* d = desc(i);
        if (!d) return false;
        auto val = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            *min = val(d->constraint.range->min);
            *max = val(d->constraint.range->max);
            return true;
        }
        // Element 0 of a word list is its length and the values follow: {3, 150, 300, 600} gives
        // 150 and 600. They need not be sorted, hence the search for both ends.
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list && d->constraint.word_list[0] > 0) {
            const SANE_Word* wl = d->constraint.word_list;
            *min = *max = val(wl[1]);
            for (int k = 1; k <= wl[0]; ++k) {
                *min = std::min(*min, val(wl[k]));
                *max = std::max(*max, val(wl[k]));
            }
            return true;
        }
        return false;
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
            // SnapToList gives 0 when the list has no positive value; the wish then stands as it
            // is.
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

constexpr int kCancelGraceMs = 60;

bool wantsRetry(SANE_Status st) { return st == SANE_STATUS_DEVICE_BUSY; }

// Sleeps in short steps; false when the scan was cancelled meanwhile.
bool pause(ScanProgress& p, int ms)
{
    // The flag is looked at before each step of 25 ms, so a cancel is noticed quickly even in a
    // long pause. The time is rounded up to whole steps: 60 ms become 75.
    for (int t = 0; t < ms; t += 25) {
        if (p.cancelled.load()) return false;
        QThread::msleep(25);
    }
    return !p.cancelled.load();
}

// Holds one device at a time: the same name is reused at once, another name closes the old device
// first. Only a busy device is tried again, up to kBusyAttempts times with a pause between.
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
    // A good status without a handle must not pass for success, as the callers go on to use the
    // handle.
    return st == SANE_STATUS_GOOD ? SANE_STATUS_INVAL : st;
}

// The device's unit per inch for an area option.
double perInch(const Options& o, int i, double dpi)
{
    // Areas come in pixels or in millimetres: 8.5 inches are 2550 pixels at 300 dpi, or 215.9 mm.
    return o.unit(i) == SANE_UNIT_PIXEL ? dpi : 25.4;
}

// What the device made of the request, read back after setting, so it can differ from what was
// asked. The bed stays at 0 for an edge whose range the device does not tell.
struct Prepared {
    double dpi = 0;
    QRectF area;  // inches
    QRectF bed;   // inches
};

// Sets mode, depth, resolution and area. Returns false for an option the device refuses
// that the scan cannot do without (none so far: a device may lack any of them).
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

// The order matters: the source can change what the other options offer, and the resolution must
// be known before an area in pixels can be computed. Each option is looked up only when its turn
// comes, since setting one may reload the list. Options the device lacks are skipped.
void prepare(Session& s, const ScanRequest& r, Prepared* out)
{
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
        double depth = 0;
        o.get(depthOpt, &depth);
        // A line-art mode that already works at 1 bit is left so. Otherwise 8 bits are set, but
        // only if offered: with 16 as the only depth, snap returns 16, nothing is set, and
        // sampleAt reduces the samples later.
        const bool lineArtMode = depth == 1 && r.mode == Mode::LineArt;
        if (!lineArtMode && o.snap(depthOpt, 8) == 8) o.set(depthOpt, 8);
    }

    int resOpt = o.find(SANE_NAME_SCAN_RESOLUTION);
    const double wanted = r.dpi > 0 ? r.dpi : 1;
    if (resOpt > 0 && o.settable(resOpt)) {
        o.set(resOpt, o.snap(resOpt, wanted));
    } else {
        // Some devices have separate resolutions for the two directions. Both are set, and the
        // horizontal one is read back as the dpi of the scan.
        const int xr = o.find(SANE_NAME_SCAN_X_RESOLUTION), yr = o.find(SANE_NAME_SCAN_Y_RESOLUTION);
        if (xr > 0) o.set(xr, o.snap(xr, wanted));
        if (yr > 0) o.set(yr, o.snap(yr, wanted));
        resOpt = xr;
    }
    double dpi = wanted;
    // The device may have rounded the value, and the area in pixels and the reported dpi must
    // follow the real one. If the read fails, get leaves dpi untouched and the wish stands.
    if (resOpt > 0) o.get(resOpt, &dpi);
    out->dpi = dpi;

    // Left and top come first, so k < 2 below picks the lower end of the range and the other two
    // the upper end.
    const char* names[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y};
    const double inches[4] = {r.areaInches.left(), r.areaInches.top(), r.areaInches.right(), r.areaInches.bottom()};
    double used[4] = {inches[0], inches[1], inches[2], inches[3]};
    double bed[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const int i = o.find(names[k]);
        if (i <= 0) continue;
        const double per = perInch(o, i, dpi);
        double min = 0, max = 0;
        const bool hasRange = o.range(i, &min, &max);
        if (hasRange) bed[k] = (k < 2 ? min : max) / per;
        double v = r.wholeBed ? (k < 2 ? min : max) : inches[k] * per;
        // On a bed 210 mm wide, a right edge of 8.5 inches (215.9 mm) is cut to 210 and later
        // reported as about 8.27 inches.
        if (hasRange) v = std::clamp(v, min, max);
        if (o.settable(i)) o.set(i, o.snap(i, v));
        // The area reported is what the device took after its own rounding, not what was sent;
        // when it cannot be read, the requested inches stay in used.
        double back = v;
        if (o.get(i, &back)) used[k] = back / per;
    }
    out->area = QRectF(QPointF(used[0], used[1]), QPointF(used[2], used[3]));
    out->bed = QRectF(QPointF(bed[0], bed[1]), QPointF(bed[2], bed[3]));

    // Last, so that an override wins over the settings made above. Names the device does not know
    // are skipped.
    for (const auto& [name, value] : s.overrides) {
        const int i = o.find(name.toUtf8().constData());
        if (i > 0) o.setString(i, value);
    }
}

// Reads one frame. SANE_STATUS_GOOD when it is whole.
int readFrame(Session& s, const SANE_Parameters& p, ScanProgress& progress, qint64 totalBefore,
              qint64 totalExpected, Frame* frame)
{
    frame->format = p.format;
    frame->depth = p.depth;
    frame->bytesPerLine = p.bytes_per_line;
    frame->pixelsPerLine = p.pixels_per_line;
    if (p.bytes_per_line <= 0 || p.pixels_per_line <= 0) return SANE_STATUS_INVAL;
    // A device that does not know the height in advance reports no positive line count. The buffer
    // then starts at 256 rows and doubles when full: at 2550 bytes a row, 652,800 bytes, then
    // 1,305,600. kMaxScanBytes bounds both cases.
    const qint64 expected = p.lines > 0 ? qint64(p.bytes_per_line) * p.lines : -1;
    if (expected > kMaxScanBytes) return kStatusTooLarge;
    QByteArray& data = frame->data;
    data.resize(expected > 0 ? expected : qint64(p.bytes_per_line) * 256);
    qint64 got = 0;
    for (;;) {
        if (progress.cancelled.load()) return SANE_STATUS_CANCELLED;
        if (got == data.size()) {
            if (expected > 0) break;  // the whole frame is here
            if (data.size() * 2 > kMaxScanBytes) return kStatusTooLarge;
            data.resize(data.size() * 2);
        }
        SANE_Int len = 0;
        // At most 1 MiB per read, so that the cancel flag and the progress get their turn between
        // reads.
        const SANE_Int want = SANE_Int(std::min<qint64>(data.size() - got, 1 << 20));
        const SANE_Status st = sane_read(s.handle, reinterpret_cast<SANE_Byte*>(data.data() + got), want, &len);
        // Asked again because ForceCancel can end sane_read with some other status; the caller
        // should see a cancel, not a device error.
        if (progress.cancelled.load()) return SANE_STATUS_CANCELLED;
        if (st == SANE_STATUS_EOF) break;
        if (st != SANE_STATUS_GOOD) return st;
        got += std::max<SANE_Int>(len, 0);
        // Progress runs over all passes: halfway through the second of three, (1 + 0.5) / 3 gives
        // 500. With an unknown height the value is left alone.
        if (totalExpected > 0)
            progress.permille.store(int(std::min<qint64>(1000, (totalBefore + got) * 1000 / totalExpected)));
    }
    // The device ended before the height it had promised; a page cut short is a failure, not a
    // shorter image.
    if (expected > 0 && got < expected) return kStatusIncomplete;
    // With an unknown height the rows are counted from the bytes: 25,600 bytes at 2550 a row make
    // 10 lines, and the 100 bytes of an unfinished row are cut off below.
    frame->lines = int(got / p.bytes_per_line);
    if (frame->lines <= 0) return kStatusIncomplete;
    data.truncate(qint64(frame->lines) * p.bytes_per_line);
    return SANE_STATUS_GOOD;
}

// One try: start, read every frame. The device is left started on failure.
int scanOnce(Session& s, ScanProgress& progress, std::vector<Frame>* frames)
{
    frames->clear();
    // Each round starts and reads one frame. A three-pass device needs a start for each colour and
    // marks the final one with last_frame; the limit of three matches what ImageFromFrames can
    // combine.
    for (;;) {
        if (progress.cancelled.load()) return SANE_STATUS_CANCELLED;
        SANE_Status st = sane_start(s.handle);
        if (st != SANE_STATUS_GOOD) return st;
        SANE_Parameters p{};
        // Asked after the start, since SANE gives only an estimate before it.
        st = sane_get_parameters(s.handle, &p);
        if (st != SANE_STATUS_GOOD) return st;
        const bool threePass = p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN ||
                               p.format == SANE_FRAME_BLUE;
        const qint64 frameBytes = p.lines > 0 ? qint64(p.bytes_per_line) * p.lines : -1;
        const qint64 total = frameBytes > 0 ? frameBytes * (threePass ? 3 : 1) : -1;
        Frame f;
        const int rs = readFrame(s, p, progress, frameBytes > 0 ? frameBytes * qint64(frames->size()) : 0, total, &f);
        if (rs != SANE_STATUS_GOOD) return rs;
        frames->push_back(std::move(f));
        if (p.last_frame || frames->size() >= 3) break;
    }
    return SANE_STATUS_GOOD;
}

// Finds the device asked for (or the one still open) and opens it. SANE_STATUS_GOOD, or
// kStatusNoDevice / SANE_STATUS_CANCELLED with the device closed.
int openRequested(Session& s, const DeviceInfo& wanted, ScanProgress& progress, DeviceInfo* used)
{
    if (s.handle && (wanted.name.isEmpty() || wanted.name == s.handleName)) {
        // The device of the last scan is still open: no probing (network backends take
        // seconds). A device that went away fails at its start and is closed.
        *used = s.handleInfo;
    } else {
        const std::vector<DeviceInfo> devices = listLocked(s);
        const int index = ChooseDevice(devices, wanted.name, wanted.vendor, wanted.model);
        if (index < 0) return kStatusNoDevice;
        *used = devices[size_t(index)];
    }
    // For a reused device the name equals the open one, so this returns at once.
    const int status = openDevice(s, used->name, progress);
    if (status != SANE_STATUS_GOOD) {
        closeDevice(s);
        return status == SANE_STATUS_CANCELLED ? status : kStatusNoDevice;
    }
    s.handleInfo = *used;
    return SANE_STATUS_GOOD;
}

}  // namespace

// Waits for a running scan to end, as that holds the same lock.
std::vector<DeviceInfo> ListDevices()
{
    Session& s = session();
    std::lock_guard g(s.lock);
    return listLocked(s);
}

// Blocks until the image is there or the scan has failed, so a caller with a window runs it on
// another thread. The outcome is in result.status; the image is null unless that is
// SANE_STATUS_GOOD, and after a failure in scanning the device is closed.
ScanResult Scan(const ScanRequest& request, ScanProgress& progress)
{
    Session& s = session();
    std::lock_guard g(s.lock);
    ScanResult result;
    // Written as a negated comparison so that a NaN size is refused too. The area does not count
    // when the whole bed is wanted.
    if (!std::isfinite(request.dpi) || (!request.wholeBed && !(request.areaInches.width() > 0 &&
                                                               request.areaInches.height() > 0))) {
        result.status = kStatusBadRequest;
        return result;
    }
    int status = openRequested(s, request.device, progress, &result.device);
    if (status != SANE_STATUS_GOOD) {
        result.status = status;
        return result;
    }
    {
        // From here on ForceCancel can reach the handle. The registration is taken back after the
        // loop, before any closeDevice, so that it cannot cancel a handle already closed.
        std::lock_guard c(s.cancelLock);
        s.scanning = s.handle;
        s.progress = &progress;
    }

    Prepared prep;
    prepare(s, request, &prep);
    result.dpi = prep.dpi;
    result.areaInches = prep.area;
    result.bedInches = prep.bed;

    std::vector<Frame> frames;
    for (int attempt = 1; attempt <= kBusyAttempts; ++attempt) {
        result.attempts = attempt;
        status = scanOnce(s, progress, &frames);
        if (status == SANE_STATUS_GOOD) break;
        // Backends that read in a thread of their own stop it with an asynchronous
        // cancel, which deadlocks when it strikes inside malloc. A moment's grace lets the
        // reader finish a small image or block in its write to the pipe first.
        QThread::msleep(kCancelGraceMs);
        // scanOnce leaves the device started when it fails, and SANE wants the scan ended before
        // another start or a change of options.
        sane_cancel(s.handle);
        if (!wantsRetry(SANE_Status(status)) || attempt == kBusyAttempts || !pause(progress, kBusyPauseMs))
            break;
    }
    {
        std::lock_guard c(s.cancelLock);
        s.scanning = nullptr;
        s.progress = nullptr;
    }
    // A cancel that arrives after the last byte still counts, and the finished image is dropped.
    if (progress.cancelled.load() && status == SANE_STATUS_GOOD) status = SANE_STATUS_CANCELLED;
    if (status == SANE_STATUS_GOOD) {
        sane_cancel(s.handle);  // ends the scan; the device stays open for the next one
        const QImage raw = ImageFromFrames(frames);
        // Released before the conversion, which may need another copy of the page: A4 in colour at
        // 600 dpi is about 104 MB.
        frames.clear();
        result.image = ToModeImage(raw, request.mode);
        if (result.image.isNull()) status = SANE_STATUS_UNSUPPORTED;
    }
    if (status != SANE_STATUS_GOOD) {
        result.image = QImage();
        closeDevice(s);  // the next scan opens it afresh
    }
    result.status = status;
    progress.permille.store(1000);
    return result;
}

// ----- The document feeder -----

std::vector<Source> SourcesOf(const DeviceInfo& device)
{
    // Opens the device to ask it, and leaves it open for the scan that is likely to follow. An
    // empty result means it could not be opened; a device without a choice of sources counts as a
    // flatbed.
    Session& s = session();
    std::lock_guard g(s.lock);
    // Only there because openRequested needs one; nobody else sees it, so this call cannot be
    // cancelled.
    ScanProgress progress;
    DeviceInfo used;
    if (openRequested(s, device, progress, &used) != SANE_STATUS_GOOD) return {};
    const Options o(s.handle);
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
    // Asks the device instead of relying on the request, because setSource silently changes
    // nothing when the source is not offered.
    const int i = o.find(SANE_NAME_SCAN_SOURCE);
    const auto* d = o.desc(i);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0) return false;
    std::vector<char> buf(size_t(d->size) + 1, 0);
    if (sane_control_option(o.handle(), i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    const auto source = ClassifySource(QString::fromUtf8(buf.data()));
    return source == Source::Feeder || source == Source::FeederDuplex;
}

}  // namespace

// Scans page after page with one set-up until the feeder is empty, which ends with
// SANE_STATUS_NO_DOCS as the normal outcome. The page callback runs on this thread with the
// session lock held, so it must not call Scan, ListDevices or Shutdown, which would wait for that
// lock for ever. Returning false from it stops the stack.
FeederResult ScanFeeder(const ScanRequest& request, ScanProgress& progress,
                        const std::function<bool(ScanResult&&)>& page)
{
    Session& s = session();
    std::lock_guard g(s.lock);
    FeederResult out;
    // Unlike Scan, this needs a real area even when wholeBed is set.
    if (!std::isfinite(request.dpi) || !(request.areaInches.width() > 0 && request.areaInches.height() > 0)) {
        out.status = kStatusBadRequest;
        return out;
    }
    DeviceInfo device;
    int status = openRequested(s, request.device, progress, &device);
    if (status != SANE_STATUS_GOOD) {
        out.status = status;
        return out;
    }
    {
        std::lock_guard c(s.cancelLock);
        s.scanning = s.handle;
        s.progress = &progress;
    }
    Prepared prep;
    prepare(s, request, &prep);
    // A device that cannot feed (the source asked for is not there) gives its one page.
    const bool fed = onFeeder(Options(s.handle));

    std::vector<Frame> frames;
    int attempts = 0;
    for (;;) {
        // A negative value means unknown, as in ProgressWindow::setPermille; readFrame replaces it
        // once the size of the page is known.
        progress.permille.store(-1);
        ++attempts;
        // No sane_cancel between pages: in SANE a further start fetches the next sheet, while a
        // cancel would end the whole batch.
        status = scanOnce(s, progress, &frames);
        // A busy device at the first page is tried again, as for a single scan.
        if (wantsRetry(SANE_Status(status)) && out.pages == 0 && attempts < kBusyAttempts) {
            QThread::msleep(kCancelGraceMs);
            sane_cancel(s.handle);
            if (pause(progress, kBusyPauseMs)) continue;
            status = SANE_STATUS_CANCELLED;
        }
        if (status == SANE_STATUS_GOOD && progress.cancelled.load()) status = SANE_STATUS_CANCELLED;
        if (status != SANE_STATUS_GOOD) break;
        ScanResult r;
        r.image = ToModeImage(ImageFromFrames(frames), request.mode);
        frames.clear();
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
        // A flatbed would deliver the same sheet again and again, so one page counts as the whole
        // stack and ends it like an empty feeder.
        if (!fed) {
            status = SANE_STATUS_NO_DOCS;
            break;
        }
    }
    {
        std::lock_guard c(s.cancelLock);
        s.scanning = nullptr;
        s.progress = nullptr;
    }
    // The stack ends with one cancel; a page stopped half-way gets the reader's moment
    // of grace first (see Scan).
    if (status != SANE_STATUS_NO_DOCS) QThread::msleep(kCancelGraceMs);
    sane_cancel(s.handle);
    // After a stack that ended normally the device stays open, and the next request can skip the
    // search for it.
    if (status != SANE_STATUS_NO_DOCS) closeDevice(s);  // the next scan opens it afresh
    out.status = status;
    return out;
}

// Only sets the flag, which is seen between two reads or during a pause. A sane_read that blocks
// is not woken; that takes ForceCancel.
void CancelScan(ScanProgress& progress) { progress.cancelled.store(true); }

// Takes cancelLock alone, since the scan holds the session lock to its end and waiting for that
// would defeat the purpose. SANE allows sane_cancel to be called while another call is running on
// the handle.
void ForceCancel(ScanProgress& progress)
{
    progress.cancelled.store(true);
    Session& s = session();
    std::lock_guard c(s.cancelLock);
    // The comparison keeps a late call for a finished scan from stopping the one that runs now.
    if (s.scanning && s.progress == &progress) sane_cancel(s.scanning);
}

// Waits for a running scan, then closes the device before sane_exit, after which no handle is
// valid. With initialised reset, a later call can start SANE again through ensureInit.
void Shutdown()
{
    Session& s = session();
    std::lock_guard g(s.lock);
    closeDevice(s);
    if (s.initialised) sane_exit();
    s.initialised = false;
}

// Replaces the whole set. A running scan finishes with the old values, and the next prepare
// applies the new ones.
void SetOptionOverrides(std::vector<std::pair<QString, QString>> overrides)
{
    Session& s = session();
    std::lock_guard g(s.lock);
    s.overrides = std::move(overrides);
}

}  // namespace imaging::sane
