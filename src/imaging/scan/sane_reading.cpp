#include "imaging/scan/sane_reading.h"

#include "imaging/images/memory_limit.h"

#include <QElapsedTimer>
#include <algorithm>
#include <sane/saneopts.h>
#include <vector>

namespace imaging::sane {

namespace {

double perInch(const Options& o, int i, double dpi) { return o.unit(i) == SANE_UNIT_PIXEL ? dpi : 25.4; }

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

}  // namespace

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

namespace {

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

// Reads one frame into the page. Good when it is whole.
Status readFrame(Session& s, const SANE_Parameters& p, PageAssembler& page, ScanProgress& progress, qint64 totalBefore,
                 qint64 totalExpected)
{
    const FrameFormat format{p.format, p.depth, p.bytes_per_line, p.pixels_per_line, p.lines > 0 ? p.lines : -1};
    if (const Status st = page.beginFrame(format); st != Status::Good) {
        drainFrame(s, p.lines > 0 ? qint64(p.bytes_per_line) * p.lines : -1);
        return st;
    }
    qint64 got = 0;
    bool ended = false;  // the backend said that the frame ends
    for (;;) {
        if (progress.cancelled.load()) {
            drainFrame(s, page.bytesLeft());
            return Status::Cancelled;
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
        if (st != SANE_STATUS_GOOD) return StatusOf(st);
        if (len > 0) {
            page.advance(std::min<qint64>(len, want));
            got += len;
        }
        if (totalExpected > 0)
            progress.permille.store(int(std::min<qint64>(1000, (totalBefore + got) * 1000 / totalExpected)));
    }
    if (page.bytesLeft() > 0) return Status::Incomplete;
    if (!ended) readToEndOfFrame(s);
    return page.endFrame() ? Status::Good : Status::Incomplete;
}

}  // namespace

Status scanOnce(Session& s, ScanProgress& progress, PageAssembler& page)
{
    for (int frames = 0;;) {
        if (progress.cancelled.load()) return Status::Cancelled;
        s.backendThreads.clear();
        // A page beyond the limit is refused before the device starts, from the
        // parameters it announces (checked again once it has started).
        if (SANE_Parameters ahead{}; frames == 0 && sane_get_parameters(s.handle, &ahead) == SANE_STATUS_GOOD &&
                                     ahead.lines > 0 && ahead.bytes_per_line > 0 &&
                                     qint64(ahead.bytes_per_line) * ahead.lines > MaxImageBytes())
            return Status::TooLarge;
        const ThreadIds beforeStart = processThreads();
        SANE_Status st = sane_start(s.handle);
        s.backendThreads = startedBetween(beforeStart, processThreads());
        if (st != SANE_STATUS_GOOD) return StatusOf(st);
        SANE_Parameters p{};
        st = sane_get_parameters(s.handle, &p);
        if (st != SANE_STATUS_GOOD) return StatusOf(st);
        const bool threePass =
            p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE;
        const qint64 frameBytes = p.lines > 0 ? qint64(p.bytes_per_line) * p.lines : -1;
        const qint64 total = frameBytes > 0 ? frameBytes * (threePass ? 3 : 1) : -1;
        const Status rs = readFrame(s, p, page, progress, frameBytes > 0 ? frameBytes * frames : 0, total);
        if (rs != Status::Good) return rs;
        ++frames;
        if (p.last_frame || frames >= 3) break;
    }
    return Status::Good;
}

void cancelScan(Session& s)
{
    if (!backendThreadsAre(s.backendThreads, Until::AsleepOrGone)) {
        waitForBackendThreads(s.backendThreads, Until::Gone, kReaderEndWaitMs);
        waitForBackendThreads(s.backendThreads, Until::AsleepOrGone, kReaderSleepWaitMs);
    }
    sane_cancel(s.handle);
}

}  // namespace imaging::sane
