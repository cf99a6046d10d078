/*
 * Turns the bytes of one page into a QImage, leaving the reading itself to the caller. Each frame
 * goes through beginFrame, then place and advance in turn while data comes, then endFrame; take
 * finishes the page. beginFrame picks the route that place and advance follow: straight into the
 * image's rows, through the one-line stage_, or into gathered_ when the first frame gives no
 * height. All routes share got_, the bytes received in the current frame, from which lines and
 * offsets are worked out.
 */
#include "imaging/scan/scan_rows.h"

#include "imaging/images/image_buffers.h"
#include "imaging/images/memory_limit.h"

#include <sane/sane.h>

#include <algorithm>
#include <cstring>

namespace imaging::sane {

namespace {

// Read when a page's first frame begins, so a maker set later affects only the pages after it.
ImageMaker pageMaker = nullptr;

// The result is both the byte offset within an RGB888 pixel and the bit number in seen_; -1 marks
// a frame that is not a colour pass.
int channelOf(int format)
{
    switch (format) {
    case SANE_FRAME_RED: return 0;
    case SANE_FRAME_GREEN: return 1;
    case SANE_FRAME_BLUE: return 2;
    default: return -1;
    }
}

// A sample of a line as a byte: 16-bit samples (host byte order, as SANE sends them) keep
// their high byte.
inline uchar sample(const uchar* line, int index, int depth)
{
    if (depth != 16) return line[index];
    uint16_t v;
    // Copied rather than read through a uint16_t pointer, as the line need not be aligned for one.
    // A sample of 0xABCD becomes 0xAB.
    std::memcpy(&v, line + 2 * index, 2);
    return uchar(v >> 8);
}

void invertBits(uchar* row, int pixels)
{
    // Whole bytes are flipped: 10 pixels take 2 bytes, and the 6 spare bits at the end lie outside
    // the image's width.
    for (int i = 0, n = (pixels + 7) / 8; i < n; ++i) row[i] = uchar(~row[i]);
}

}  // namespace

void SetPageImageMaker(ImageMaker maker) { pageMaker = maker; }

Status PageAssembler::beginFrame(const FrameFormat& f)
{
    if (f.pixelsPerLine <= 0 || f.bytesPerLine <= 0 || f.lines == 0) return Status::Invalid;
    if (f.depth != 1 && f.depth != 8 && f.depth != 16) return Status::Invalid;
    const int channel = channelOf(f.format);
    if (f.format != SANE_FRAME_GRAY && f.format != SANE_FRAME_RGB && channel < 0) return Status::Invalid;
    const int samples = f.format == SANE_FRAME_RGB ? 3 : 1;
    if (f.depth == 1 && f.format != SANE_FRAME_GRAY) return Status::Invalid;
    // The least a line can hold, rounded up to bytes: 10 one-bit pixels need (10 + 7) / 8 = 2. The
    // later copies rely on this to stay within the line; longer lines are allowed and their excess
    // is dropped.
    if (f.bytesPerLine < (qint64(f.pixelsPerLine) * samples * f.depth + 7) / 8) return Status::Invalid;

    frame_ = f;
    got_ = 0;
    linesDone_ = 0;
    channel_ = channel;
    // An unknown height gives -1, which passes the check below; place() then enforces the limit as
    // the data grows.
    const qint64 frameBytes = f.lines > 0 ? qint64(f.bytesPerLine) * f.lines : -1;
    if (frameBytes > MaxImageBytes()) return Status::TooLarge;

    // Decided by the first frame and kept for the page: later passes are gathered too, even when
    // they state their height.
    if (frames_ == 0 && f.lines < 0) gathering_ = true;
    if (gathering_) {
        if (f.lines > 0 && frameBytes * (frames_ + 1) > MaxImageBytes()) return Status::TooLarge;
        Frame raw;
        raw.format = f.format;
        raw.depth = f.depth;
        raw.bytesPerLine = f.bytesPerLine;
        raw.pixelsPerLine = f.pixelsPerLine;
        if (f.lines > 0) raw.data.resize(frameBytes);
        gathered_.push_back(std::move(raw));
        return Status::Good;
    }
    if (f.lines < 0) return Status::Invalid;  // a later pass must not lose its height

    if (frames_ == 0) {
        const QImage::Format format = f.format != SANE_FRAME_GRAY ? QImage::Format_RGB888
                                      : f.depth == 1              ? QImage::Format_Mono
                                                                  : QImage::Format_Grayscale8;
        // The finished image is checked apart from the frame, since it can be larger: an 8-bit red
        // pass of 1000 pixels sends 1000 bytes a line, but its RGB888 row takes 3000.
        if (f.pixelsPerLine > kMaxSide || f.lines > kMaxSide ||
            qint64(RowBytes(f.pixelsPerLine, format)) * f.lines > MaxImageBytes())
            return Status::TooLarge;
        image_ = pageMaker ? pageMaker(f.pixelsPerLine, f.lines, format) : NewImage(f.pixelsPerLine, f.lines, format);
        if (image_.isNull()) return Status::TooLarge;  // the memory is not there
        if (format == QImage::Format_Mono) image_.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        minLines_ = f.lines;
    } else {
        // Only the passes of three-pass colour follow a first frame.
        if (channel < 0 || channel_ < 0 || f.pixelsPerLine != image_.width()) return Status::Invalid;
        minLines_ = std::min(minLines_, f.lines);
    }
    seen_ |= channel >= 0 ? 1 << channel : 0;
    invert_ = f.depth == 1;
    // A device line longer than the image's row would run into the next row, so it goes through
    // stage_. For 10 grey pixels in a 12-byte row, device lines of 10 bytes are direct and lines
    // of 12 are also contiguous, so one read may span many rows.
    direct_ = channel < 0 && f.depth != 16 && f.bytesPerLine <= image_.bytesPerLine();
    contiguous_ = direct_ && f.bytesPerLine == image_.bytesPerLine();
    if (!direct_) stage_.resize(f.bytesPerLine);
    return Status::Good;
}

qint64 PageAssembler::bytesLeft() const
{
    if (frame_.lines < 0) return -1;
    return qint64(frame_.bytesPerLine) * frame_.lines - got_;
}

PageAssembler::Place PageAssembler::place()
{
    const qint64 bpl = frame_.bytesPerLine;
    if (gathering_) {
        QByteArray& data = gathered_.back().data;
        if (got_ == data.size()) {
            const qint64 grown = std::max<qint64>(bpl * 256, data.size() * 2);
            qint64 held = 0;
            for (const Frame& g : gathered_) held += g.data.size();
            if (held - data.size() + grown > MaxImageBytes()) return {nullptr, 0, Status::TooLarge};
            data.resize(grown);
        }
        return {reinterpret_cast<uchar*>(data.data()) + got_, data.size() - got_};
    }
    if (contiguous_) return {image_.bits() + got_, bytesLeft()};
    const qint64 line = got_ / bpl, offset = got_ % bpl;
    if (direct_) return {image_.scanLine(int(line)) + offset, bpl - offset};
    return {reinterpret_cast<uchar*>(stage_.data()) + offset, bpl - offset};
}

void PageAssembler::advance(qint64 n)
{
    const qint64 bpl = frame_.bytesPerLine;
    const qint64 before = got_ / bpl;
    got_ += n;
    if (gathering_) return;
    const int after = int(got_ / bpl);
    if (direct_) {
        if (invert_)
            for (int y = int(before); y < after; ++y) invertBits(image_.scanLine(y), frame_.pixelsPerLine);
        linesDone_ = after;
        return;
    }
    if (after > before) finishStagedLine();
}

void PageAssembler::finishStagedLine()
{
    const int y = linesDone_++;
    if (y >= image_.height()) return;  // a later pass longer than the first
    const auto* src = reinterpret_cast<const uchar*>(stage_.constData());
    uchar* dst = image_.scanLine(y);
    const int w = frame_.pixelsPerLine;
    const int depth = frame_.depth;
    if (channel_ >= 0) {
        // Writes one byte of each pixel and leaves the other two to the other passes, so the
        // passes may come in any order.
        for (int x = 0; x < w; ++x) dst[3 * x + channel_] = sample(src, x, depth);
    } else if (depth == 1) {
        std::memcpy(dst, src, size_t(w + 7) / 8);
        invertBits(dst, w);
    } else {
        const int samples = frame_.format == SANE_FRAME_RGB ? 3 * w : w;
        if (depth == 8)
            std::memcpy(dst, src, size_t(samples));
        else
            for (int i = 0; i < samples; ++i) dst[i] = sample(src, i, 16);
    }
}

bool PageAssembler::endFrame()
{
    const qint64 bpl = frame_.bytesPerLine;
    // A last line that is only partly received is not counted. The division needs a beginFrame
    // that returned Good, which makes bpl positive.
    const int lines = int(got_ / bpl);
    if (lines <= 0) return false;
    if (gathering_) {
        Frame& raw = gathered_.back();
        raw.lines = lines;
        raw.data.truncate(qint64(lines) * bpl);
    } else if (channel_ >= 0) {
        // Passes of 1000, 998 and 1000 lines leave 998, the rows for which all three colours
        // arrived.
        minLines_ = std::min(minLines_, lines);
    } else {
        minLines_ = lines;
    }
    ++frames_;
    return true;
}

QImage PageAssembler::take()
{
    if (gathering_) {
        QImage image = ImageFromFrames(gathered_);
        gathered_.clear();
        return image;
    }
    if (frames_ == 0 || image_.isNull()) return {};
    // 7 is 1 + 2 + 4, the bits of red, green and blue.
    if (channel_ >= 0 && seen_ != 7) return {};  // three-pass colour needs all three passes
    // The image was made for the announced height: if 1000 lines were promised and 700 came, the
    // unfilled 300 are cut off here.
    if (minLines_ < image_.height()) image_ = image_.copy(0, 0, image_.width(), minLines_);
    // The image is handed over but the counters stay as they are, so the next page needs a new
    // PageAssembler.
    return std::move(image_);
}

}  // namespace imaging::sane
