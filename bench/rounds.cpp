#include "rounds.h"

#include "bench_common.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <regex>

namespace bench {

namespace {

std::vector<Case>& All()
{
    static std::vector<Case> cases;
    return cases;
}

bool currentFailed = false;

double Seconds(int iterations, const std::function<void()>& body)
{
    currentFailed = false;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / iterations;
}

Summary Of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, median > 0 ? (v.back() - v.front()) / 2 / median : 0};
}

}  // namespace

void Register(const std::string& name, std::function<void()> body)
{
    Case c;
    c.name = name;
    c.body = std::move(body);
    All().push_back(std::move(c));
}

void Fail() { currentFailed = true; }

void RunRounds(const RoundOptions& options)
{
    auto& all = All();
    if (!options.filter.empty()) {
        const std::regex re(options.filter);
        std::erase_if(all, [&](const Case& c) { return !std::regex_search(c.name, re); });
    }
    // The first round finds how many iterations make a sample, and warms caches and pools.
    for (auto& c : all) {
        const double once = Seconds(1, c.body);
        c.failed = currentFailed;
        c.iterations = std::clamp(int(std::ceil(options.sampleMs * 1e-3 / std::max(once, 1e-7))), 1, 100000);
    }
    std::vector<size_t> order(all.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 shuffle(20261220);
    for (int r = 0; r < options.rounds; ++r) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (size_t i : order) {
            Case& c = all[i];
            c.samples.push_back(Seconds(c.iterations, c.body));
            c.failed = c.failed || currentFailed;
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
    return Of(c->samples);
}

std::optional<Summary> RatioOf(const std::string& a, const std::string& b)
{
    const Case *x = Find(a), *y = Find(b);
    if (!x || !y || x->failed || y->failed || x->samples.empty() || x->samples.size() != y->samples.size())
        return std::nullopt;
    std::vector<double> ratios;
    for (size_t i = 0; i < x->samples.size(); ++i) ratios.push_back(x->samples[i] / y->samples[i]);
    return Of(ratios);
}

const std::vector<Case>& Cases() { return All(); }

}  // namespace bench
