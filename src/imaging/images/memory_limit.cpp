/*
 * Derives the largest acceptable image from the memory available to the process. UsableMemoryBytes
 * takes the smallest of physical memory, control group limit and resource limits, MaxImageBytes a
 * quarter of that, and SizeAllowed holds an image's size at four bytes a pixel against it. A value
 * set for tests replaces the machine's figure.
 */
#include "imaging/images/memory_limit.h"

#include "imaging/images/image_buffers.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <sys/resource.h>
#include <unistd.h>

namespace imaging {

namespace {

// The limit of the control group the process runs in (cgroup v2, then v1); 0 when none.
qint64 CgroupLimit()
{
    for (const char* path : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly)) continue;
        bool ok = false;
        const qint64 v = f.readAll().trimmed().toLongLong(&ok);  // "max" reads as not a number
        if (ok && v > 0) return v;
    }
    return 0;
}

qint64 ResourceLimit(int resource)
{
    rlimit r{};
    if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 0;
    // Capped at 2^62, since a larger unsigned limit could turn negative as a qint64.
    return qint64(std::min<rlim_t>(r.rlim_cur, rlim_t(1) << 62));
}

}  // namespace

qint64 UsableMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // If the system reports no page count or size, 1 GiB is assumed, which allows images of 256
    // MiB.
    qint64 usable = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : qint64(1) << 30;
    for (const qint64 limit : {CgroupLimit(), ResourceLimit(RLIMIT_AS), ResourceLimit(RLIMIT_DATA)})
        if (limit > 0) usable = std::min(usable, limit);
    return usable;
}

namespace {
std::atomic<qint64> forcedUsable{0};
}

qint64 MaxImageBytes()
{
    static const qint64 machine = UsableMemoryBytes();
    const qint64 forced = forcedUsable.load();
    return (forced > 0 ? forced : machine) / 4;
}

void SetUsableMemoryForTests(qint64 bytes) { forcedUsable.store(bytes); }

bool SizeAllowed(qint64 width, qint64 height)
{
    // The sides are checked first, which keeps the product far from overflowing. With 1 GiB
    // usable, 8192 × 8192 × 4 is exactly the 268435456 bytes allowed and passes.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height * 4 <= MaxImageBytes();
}

}  // namespace imaging
