// The bench's runner: every registered case runs once in each round. A round takes the
// operations in a fresh order, and the implementations of one operation on one page
// (ours, the peers) one after another, each just after a memcpy of that page: ours, the
// peers and memcpy see the same machine, and a build starting elsewhere slows a round,
// not one implementation. Each case gets a fixed number of iterations a sample, chosen in
// a first round that is not counted, so that a sample lasts some milliseconds.
#pragma once

#include "report.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Case {
    std::string name;  // "operation/kind/implementation"
    std::function<void()> body;
    int iterations = 1;           // a sample
    std::vector<double> samples;  // seconds an iteration, one a round
    std::vector<double> cpu;      // processor seconds an iteration, all threads together
    std::vector<double> floor;    // the page's memcpy just before each sample
    bool failed = false;          // the body threw or reported a failure
};

struct RoundOptions {
    int rounds = 9;
    double sampleMs = 15;   // the least duration of a sample
};

// Only the cases whose names match the filter are registered from then on (a regular
// expression; empty for all).
void SetFilter(const std::string& filter);
bool Selected(const std::string& name);

// Runs the registered cases.
void RunRounds(const RoundOptions& options);

// Marks the case being run as failed (a peer whose result is missing).
void Fail();

// The case of that name, when it ran.
const Case* Find(const std::string& name);

// Median and spread (report.h) of one case, in seconds; of the ratio a/b taken round by
// round.
std::optional<Summary> Summarise(const std::string& name);
std::optional<Summary> RatioOf(const std::string& a, const std::string& b);
// The ratio of a case to the memcpy of its page ("memcpy/kind/ours") run just before it.
std::optional<Summary> RatioToFloor(const std::string& name);

// Every case that ran, in registration order.
const std::vector<Case>& Cases();

}  // namespace bench
