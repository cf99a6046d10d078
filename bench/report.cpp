/*
 * Turns raw timings into the text printed with a bench's results: samples are sorted, reduced to a
 * median and a relative spread, and formatted as a table cell. The processor, memory and load are
 * read afresh from Linux's /proc at each call. MachineAndLoad takes the first load as text because
 * the caller must read it before the run; the second is read inside.
 */
#include "report.h"

#include "imaging/images/thread_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace bench {

Summary SummaryOf(std::vector<double> v)
{
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    // For 10, 11 and 13 this gives 11 and 1.5 / 11, about 0.14; a median of 0 gives spread 0
    // rather than a division by zero.
    return {median, median != 0 ? (v.back() - v.front()) / 2 / std::abs(median) : 0};
}

std::string Machine()
{
    std::ifstream cpu("/proc/cpuinfo");
    std::string line, model = "unknown processor";
    while (std::getline(cpu, line))
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    std::ifstream mem("/proc/meminfo");
    std::string key;
    long kb = 0;
    // The first line holds a label, then the total memory in kB; 1048576 kB make one GiB.
    mem >> key >> kb;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s, %d threads in the pool, %.0f GiB", model.c_str(), imaging::ParallelThreads(),
                  kb / 1048576.0);
    return buf;
}

std::string Load()
{
    std::ifstream f("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    f >> one >> five >> fifteen;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f / %.1f / %.1f", one, five, fifteen);
    return buf;
}

std::string MachineAndLoad(const std::string& loadBefore)
{
    return "Machine: " + Machine() + ". Load average (1/5/15 min) " + loadBefore + " at the start, " + Load() +
           " at the end.";
}

std::string MsCell(const Summary& s)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, s.median < 10 ? "%.2f ±%.0f%%" : "%.1f ±%.0f%%", s.median, s.spread * 100);
    return buf;
}

std::string MsCell(const std::vector<double>& ms) { return MsCell(SummaryOf(ms)); }

}  // namespace bench
