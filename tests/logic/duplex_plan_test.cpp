#include "logic/duplex_plan.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// "F0 B2t _" : front 0, back 2 turned, an empty side.
std::string Describe(const std::vector<copier::Side>& sides)
{
    std::string s;
    for (const copier::Side& side : sides) {
        if (!s.empty()) s += ' ';
        if (side.kind == copier::Side::Empty) {
            s += '_';
            continue;
        }
        s += side.kind == copier::Side::Front ? 'F' : 'B';
        s += std::to_string(side.index);
        if (side.turn) s += 't';
    }
    return s;
}

TEST(ManualDuplex, OrderTurningAndMismatchedCounts)
{
    struct Case {
        int fronts, backs;
        bool shortEdge, twoSided;
        const char* order;
    };
    const Case cases[] = {
        {3, 3, false, true, "F0 B2 F1 B1 F2 B0"},
        {3, 3, true, true, "F0 B2t F1 B1t F2 B0t"},
        {3, 3, false, false, "F0 B2 F1 B1 F2 B0"},
        {10, 10, false, true, "F0 B9 F1 B8 F2 B7 F3 B6 F4 B5 F5 B4 F6 B3 F7 B2 F8 B1 F9 B0"},
        // A back missing: the last front prints alone, its back left empty.
        {3, 2, false, true, "F0 B1 F1 B0 F2"},
        {4, 2, false, true, "F0 B1 F1 B0 F2 _ F3"},
        {4, 2, false, false, "F0 B1 F1 B0 F2 F3"},
        // A back too many: it prints on a sheet of its own.
        {2, 3, true, true, "F0 B2t F1 B1t B0t"},
        {2, 4, false, true, "F0 B3 F1 B2 B1 _ B0"},
        {0, 2, false, true, "B1 _ B0"},
        {1, 0, false, true, "F0"},
        {0, 0, false, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(copier::ManualDuplexOrder(c.fronts, c.backs, c.shortEdge, c.twoSided)), c.order)
            << c.fronts << " fronts, " << c.backs << " backs";
}

}  // namespace
