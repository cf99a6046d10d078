// The frames a device sends and the page images made of them, shared by the session that
// reads them and the rows that assemble a page.
#pragma once

#include <QByteArray>
#include <QImage>
#include <vector>

namespace imaging::sane {

enum class Mode { LineArt, Gray, Color };

// A frame as sane_get_parameters describes it.
struct FrameFormat {
    int format = 0;  // SANE_Frame
    int depth = 8;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = 0;  // -1 when not known beforehand
};

// One frame of raw SANE data as the device described it.
struct Frame {
    int format = 0;  // SANE_Frame
    int depth = 8;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = 0;  // whole lines in data
    QByteArray data;
};

// The image of a gray or RGB frame, or of three frames red, green and blue in any order:
// depth 1 becomes Mono (SANE's 1 is black), 8 and 16 bits become Grayscale8 or RGB888
// (16-bit samples keep their high byte). A null image when the frames do not fit together.
QImage ImageFromFrames(const std::vector<Frame>& frames);

// The image in the form of a mode: Mono by the threshold (a grey value of 128 or less is
// black), Grayscale8 or RGB888.
QImage ToModeImage(const QImage& image, Mode mode);

}  // namespace imaging::sane
