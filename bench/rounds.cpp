#include "rounds.h"

#include "bench_common.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <time.h>

namespace bench {

namespace {

std::vector<Case>& All()
{
    static std::vector<Case> cases;
    return cases;
}

bool currentFailed = false;
std::optional<std::regex> filter;

double ProcessCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Wall-clock seconds an iteration; `cpu` gets the processor seconds.
double Seconds(int iterations, const std::function<void()>& body, double* cpu = nullptr)
{
    currentFailed = false;
    const double c0 = ProcessCpu();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) body();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / iterations;
    if (cpu) *cpu = (ProcessCpu() - c0) / iterations;
    return wall;
}

}  // namespace

void SetFilter(const std::string& f)
{
    if (f.empty())
        filter.reset();
    else
        filter.emplace(f);
}

bool Selected(const std::string& name) { return !filter || std::regex_search(name, *filter); }

void Register(const std::string& name, std::function<void()> body)
{
    if (!Selected(name)) return;
    Case c;
    c.name = name;
    c.body = std::move(body);
    All().push_back(std::move(c));
}

void Fail() { currentFailed = true; }

namespace {

// "operation/kind/implementation": the name less its implementation, and the kind.
std::string GroupOf(const std::string& name) { return name.substr(0, name.rfind('/')); }

std::string KindOf(const std::string& name)
{
    const std::string group = GroupOf(name);
    const size_t slash = group.rfind('/');
    return slash == std::string::npos ? group : group.substr(slash + 1);
}

std::string FloorOf(const std::string& name)
{
    return name.rfind("memcpy/", 0) == 0 ? std::string() : "memcpy/" + KindOf(name) + "/ours";
}

void Sample(Case& c)
{
    double cpu = 0;
    c.samples.push_back(Seconds(c.iterations, c.body, &cpu));
    c.cpu.push_back(cpu);
    c.failed = c.failed || currentFailed;
}

}  // namespace

void RunRounds(const RoundOptions& options)
{
    auto& all = All();
    // The first round finds how many iterations make a sample, and warms caches and pools.
    for (auto& c : all) {
        double once = Seconds(1, c.body);
        c.failed = currentFailed;
        // The fastest of three, so that a busy moment does not leave a fast case with a
        // sample too short to time.
        for (int i = 0; i < 2 && once < 0.05; ++i) once = std::min(once, Seconds(1, c.body));
        c.iterations = std::clamp(int(std::ceil(options.sampleMs * 1e-3 / std::max(once, 1e-7))), 1, 100000);
    }
    // The implementations of one operation on one page run one after another, each after a
    // memcpy of that page, so that a ratio compares figures taken a moment apart.
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < all.size(); ++i) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return GroupOf(all[g.front()].name) == GroupOf(all[i].name); });
        if (it == groups.end())
            groups.push_back({i});
        else
            it->push_back(i);
    }
    std::mt19937 shuffle(20261220);
    for (int r = 0; r < options.rounds; ++r) {
        std::shuffle(groups.begin(), groups.end(), shuffle);
        for (auto& g : groups) {
            std::shuffle(g.begin(), g.end(), shuffle);
            for (size_t i : g) {
                Case& c = all[i];
                for (auto& f : all)
                    if (f.name == FloorOf(c.name)) {
                        Sample(f);
                        c.floor.push_back(f.samples.back());
                        f.samples.pop_back();  // the memcpy's own figures are those of its own group
                        f.cpu.pop_back();
                    }
                Sample(c);
            }
        }
        std::fprintf(stderr, "\rround %d of %d", r + 1, options.rounds);
    }
    std::fprintf(stderr, "\n");
}

const Case* Find(const std::string& name)
{
    for (const auto& c : All())
        if (c.name == name) return &c;
    return nullptr;
}

std::optional<Summary> Summarise(const std::string& name)
{
    const Case* c = Find(name);
    if (!c || c->samples.empty() || c->failed) return std::nullopt;
    return SummaryOf(c->samples);
}

std::optional<Summary> RatioToFloor(const std::string& name)
{
    const Case* c = Find(name);
    if (!c || c->failed || c->floor.empty() || c->floor.size() != c->samples.size()) return std::nullopt;
    std::vector<double> ratios;
    for (size_t i = 0; i < c->samples.size(); ++i) ratios.push_back(c->samples[i] / c->floor[i]);
    return SummaryOf(ratios);
}

std::optional<Summary> RatioOf(const std::string& a, const std::string& b)
{
    const Case *x = Find(a), *y = Find(b);
    if (!x || !y || x->failed || y->failed || x->samples.empty() || x->samples.size() != y->samples.size())
        return std::nullopt;
    std::vector<double> ratios;
    for (size_t i = 0; i < x->samples.size(); ++i) ratios.push_back(x->samples[i] / y->samples[i]);
    return SummaryOf(ratios);
}

const std::vector<Case>& Cases() { return All(); }

}  // namespace bench
