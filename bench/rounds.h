// The bench's runner: every registered case runs once in each round, the rounds one after
// another and the cases of a round in a fresh order, so that ours, the peers and memcpy
// see the same machine (a build starting elsewhere slows a whole round, not one
// implementation). Each case gets a fixed number of iterations a sample, chosen in a
// first round that is not counted, so that a sample lasts some milliseconds.
#pragma once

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
    bool failed = false;          // the body threw or reported a failure
};

struct RoundOptions {
    std::string filter;     // a regular expression on the names; empty for all
    int rounds = 9;
    double sampleMs = 15;   // the least duration of a sample
};

// Runs the registered cases that match the filter.
void RunRounds(const RoundOptions& options);

// Marks the case being run as failed (a peer whose result is missing).
void Fail();

// The case of that name, when it ran.
const Case* Find(const std::string& name);

// Median and spread (half the distance between the fastest and the slowest round,
// relative to the median) of one case, in seconds; of the ratio a/b taken round by round.
struct Summary {
    double median = 0;
    double spread = 0;  // 0.05 for ±5 %
};
std::optional<Summary> Summarise(const std::string& name);
std::optional<Summary> RatioOf(const std::string& a, const std::string& b);

// Every case that ran, in registration order.
const std::vector<Case>& Cases();

}  // namespace bench
