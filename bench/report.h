// What every bench prints beside its figures: the machine, its load at the start and the
// end of the run, and a median with its spread.
#pragma once

#include <string>
#include <vector>

namespace bench {

// The median of some samples and their spread: half the distance between the fastest
// and the slowest, relative to the median (its size, for a difference below 0).
struct Summary {
    double median = 0;
    double spread = 0;  // 0.05 for ±5 %
};
Summary SummaryOf(std::vector<double> samples);

// The processor, the threads of the layer's pool and the memory.
std::string Machine();
// The load average over 1, 5 and 15 minutes, as "1.0 / 2.0 / 3.0".
std::string Load();
// "Machine: …. Load average (1/5/15 min) … at the start, … at the end."
std::string MachineAndLoad(const std::string& loadBefore);

// A table cell of milliseconds: the median and ± the spread in per cent.
std::string MsCell(const Summary& ms);
std::string MsCell(const std::vector<double>& ms);

}  // namespace bench
