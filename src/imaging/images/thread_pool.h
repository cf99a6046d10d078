// A persistent pool of worker threads for splitting the rows of a page. Starting threads
// for every call would cost more than the work on a page; the workers are started once
// and sleep between jobs.
#pragma once

#include "imaging/pixel_access.h"

namespace imaging {

// ParallelFor is declared in pixel_access.h.

// The number of threads a job may use (workers plus the caller).
int ParallelThreads();

}  // namespace imaging
