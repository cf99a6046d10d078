// The page image of a scan, built from SANE's data as it arrives: the device's lines are
// read straight into the image's rows when they have the image's own form (8-bit grey or
// colour, or one bit), else one line at a time through a small buffer (16-bit samples,
// three-pass colour, lines wider than the image's rows). No second copy of the page is
// made, except for a device that does not say its height beforehand (a hand scanner),
// whose frames are gathered whole and turned into the image at the end.
#pragma once

#include "imaging/scan/scan_frame.h"
#include "imaging/scan/scan_status.h"

#include <QByteArray>
#include <QImage>
#include <vector>

namespace imaging::sane {

// Where the pages' images are made: NewImage unless set. The scanner process makes them in
// memory it shares with the program.
using ImageMaker = QImage (*)(int width, int height, QImage::Format format);
void SetPageImageMaker(ImageMaker maker);

class PageAssembler {
public:
    // Begins the next frame. Good when it can be taken, TooLarge when the page would pass
    // MaxImageBytes(), Invalid when it is malformed or does not fit the frames before it.
    Status beginFrame(const FrameFormat& frame);

    // The bytes of the frame still expected; -1 when its height is not known.
    qint64 bytesLeft() const;

    // Where the next bytes of the frame go and how many fit there (at least 1); null with
    // TooLarge when a frame of unknown height outgrows the limit.
    struct Place {
        uchar* at = nullptr;
        qint64 room = 0;
        Status status = Status::Good;
    };
    Place place();
    // n bytes (at most the room given) were written at the place.
    void advance(qint64 n);

    // Ends the frame with the whole lines received; false when there was none.
    bool endFrame();

    // The image of the frames ended so far: Mono (0 black), Grayscale8 or RGB888; null
    // when they do not make one.
    QImage take();

private:
    void finishStagedLine();
    bool direct_ = false;     // lines go straight into the image's rows
    bool contiguous_ = false; // and the device's lines are exactly the image's rows
    bool gathering_ = false;  // height unknown: raw frames kept whole
    int channel_ = -1;        // three-pass: the channel of this frame, else -1
    FrameFormat frame_;
    qint64 got_ = 0;          // bytes of this frame received
    int linesDone_ = 0;       // whole lines of this frame in the image
    int frames_ = 0;
    int minLines_ = 0;        // the lines the image keeps: three-pass, the fewest of a pass
    int seen_ = 0;            // three-pass: the channels received, one bit each
    bool invert_ = false;     // one bit: SANE's 1 is black, the image's 0
    QImage image_;
    QByteArray stage_;        // one line, for lines that are converted
    std::vector<Frame> gathered_;
};

}  // namespace imaging::sane
