// How a job followed in CUPS is judged, and how long it is followed: pure rules over what
// the server answered, apart from the follower that asks it.
#include "imaging/print/print_service.h"

#include <mutex>

namespace imaging::printing {

namespace {

std::mutex timingsLock;
FollowTimings timings;

}  // namespace

FollowTimings CurrentFollowTimings()
{
    std::lock_guard g(timingsLock);
    return timings;
}

void SetFollowTimingsForTests(const FollowTimings& t)
{
    std::lock_guard g(timingsLock);
    timings = t;
}

bool IsConnectionTrouble(const QStringList& reasons)
{
    for (const QString& r : reasons)
        if (r.startsWith(QLatin1String("offline")) || r.startsWith(QLatin1String("connecting-to-device")) ||
            r.startsWith(QLatin1String("timed-out")) || r.startsWith(QLatin1String("shutdown")))
            return true;
    return false;
}

Verdict Judge(const cups::JobStatus& s, int troubleSinceMs, bool deviceSilent)
{
    if (s.state == cups::kCompleted || s.state == cups::kCanceled) return {Verdict::Done};
    if (s.state == cups::kAborted || s.printer.state == cups::kStopped) return {Verdict::Trouble};
    if (deviceSilent || troubleSinceMs >= CurrentFollowTimings().troubleMs) return {Verdict::Trouble};
    return {Verdict::Wait};
}

}  // namespace imaging::printing
