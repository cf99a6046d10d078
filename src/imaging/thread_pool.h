// A persistent pool of worker threads for splitting the rows of a page. Starting threads
// for every call would cost more than the work on a page; the workers are started once
// and sleep between jobs.
#pragma once

#include <functional>

namespace imaging {

// Runs fn(begin, end) over [0, count) in chunks of at least `grain` items, on the pool's
// workers and the calling thread, and returns when every chunk is done. Small jobs run
// on the calling thread alone. Calls from several threads are served one after another.
void ParallelFor(int count, int grain, const std::function<void(int, int)>& fn);

// The number of threads a job may use (workers plus the caller).
int ParallelThreads();

}  // namespace imaging
