// The order of the sides of a two-sided stack read in two passes (manual duplex): the
// fronts first, then the stack turned over and read again, so that the backs come last
// sheet first (the last back read belongs to the first front). A stack turned over its
// short edge gives its backs upside down: they are turned half round.
//
// When the passes read different numbers of pages, the pairs are taken from the start of
// the stack (front k with the back read k-th from the end), and every page left over is
// printed as a one-sided sheet of its own: no page is dropped.
#pragma once

#include <vector>

namespace copier {

struct Side {
    enum Kind { Front, Back, Empty } kind = Empty;
    int index = 0;      // the page's position in its pass (from 0)
    bool turn = false;  // turned 180° before printing
};

// The sides in print order. `twoSidedPrints`: each sheet's two sides one after the other
// as the front and back of a printed sheet, an Empty side where a sheet has one; else
// every side on a sheet of its own, without Empty sides.
std::vector<Side> ManualDuplexOrder(int fronts, int backs, bool shortEdge, bool twoSidedPrints);

// A feeder that reads both sides gives front, back, front, … with every side as it passes
// under its sensor, the leading edge on top: the back of a sheet bound at its long edge
// is upright, the back of one bound at its short edge upside down (turned half round).
inline bool FeederBackTurns(int sideOfStack, bool shortEdge) { return shortEdge && sideOfStack % 2 == 1; }

}  // namespace copier
