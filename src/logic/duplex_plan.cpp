#include "logic/duplex_plan.h"

#include <algorithm>

namespace copier {

std::vector<Side> ManualDuplexOrder(int fronts, int backs, bool shortEdge, bool twoSidedPrints)
{
    fronts = std::max(fronts, 0);
    backs = std::max(backs, 0);
    std::vector<Side> out;
    const auto sheet = [&](Side first, Side second) {
        out.push_back(first);
        if (second.kind != Side::Empty || twoSidedPrints) out.push_back(second);
    };
    const int pairs = std::min(fronts, backs);
    for (int k = 0; k < pairs; ++k)
        sheet({Side::Front, k, false}, {Side::Back, backs - 1 - k, shortEdge});
    for (int k = pairs; k < fronts; ++k) sheet({Side::Front, k, false}, {});
    // The backs that match no front are those read first: the stack's last sheets.
    for (int k = backs - pairs - 1; k >= 0; --k) sheet({Side::Back, k, shortEdge}, {});
    // A two-sided job leaves its last back empty by itself.
    if (twoSidedPrints && !out.empty() && out.back().kind == Side::Empty) out.pop_back();
    return out;
}

}  // namespace copier
