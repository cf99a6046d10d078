// The threads a SANE backend starts, watched so that a scan stops them only where that is
// safe.
//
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
#pragma once

#include <vector>

namespace imaging::sane {

using ThreadIds = std::vector<int>;

// The threads of this process now, sorted.
ThreadIds processThreads();

enum class Until { Gone, AsleepOrGone };

// The threads in `after` that are not in `before` (both sorted).
ThreadIds startedBetween(const ThreadIds& before, const ThreadIds& after);

// True when every one of the backend's threads (except this one) is gone, or asleep
// where a cancel is safe as well.
bool backendThreadsAre(const ThreadIds& backend, Until until);

// Waits, at most maxMs, until those threads are gone, or asleep where it is safe as well.
void waitForBackendThreads(const ThreadIds& backend, Until until, int maxMs);

// A reader's last free and its exit take microseconds, and it blocks in its write as soon
// as nobody reads; the bounds are for a loaded machine and a driver that keeps a thread.
constexpr int kReaderEndWaitMs = 500;
constexpr int kReaderSleepWaitMs = 2000;

}  // namespace imaging::sane
