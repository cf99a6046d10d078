// Waiting, with a bound, for what another thread does: the condition is tested, then again
// after each short sleep, until it holds or the time is up.
#pragma once

#include <QElapsedTimer>
#include <chrono>
#include <thread>

namespace imaging {

// True when `done()` held within `timeoutMs`; it is tested once more when the time is up.
template <class Done>
bool WaitUntil(Done&& done, int timeoutMs, std::chrono::microseconds step)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (done()) return true;
        if (clock.elapsed() >= timeoutMs) return false;
        std::this_thread::sleep_for(step);
    }
}

}  // namespace imaging
