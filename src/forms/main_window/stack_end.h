// However a stack ends (a conversion error included), the scanner is stopped first, then
// the job is closed with what was printed so far.
#pragma once

#include "imaging/imgkit.h"

struct StackEnd {
    ImgKitFeeder* feeder = nullptr;
    ImgKitDC job = nullptr;
    ~StackEnd()
    {
        ImgKitFeederEnd(feeder);
        if (job) ImgKitReleasePrinterDC(job);
    }
};
