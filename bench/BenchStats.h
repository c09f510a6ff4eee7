#pragma once

// Medians, spreads and ratios for the hand-run benches.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline double minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
inline double maximum(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// One measured pair, A against its anchor B, taken in turns (A B A B ...).
struct Pair {
    std::string name;
    std::string unit;
    std::vector<double> a;
    std::vector<double> b;

    std::vector<double> ratios() const {
        std::vector<double> r;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            if (b[i] > 0) r.push_back(a[i] / b[i]);
        }
        return r;
    }
};

// "name: A median [min-max] unit vs B median [min-max]; ratio median [min-max], goal <= G: met"
// (with `atLeast`, the goal is a floor: "goal >= G").
inline void print(const Pair& p, const char* aName, const char* bName, double goal, bool atLeast = false) {
    const std::vector<double> r = p.ratios();
    const double ratio = median(r);
    std::printf("%s (%zu rounds)\n", p.name.c_str(), r.size());
    std::printf("  %-34s %9.1f %s  [%.1f-%.1f]\n", aName, median(p.a), p.unit.c_str(), minimum(p.a), maximum(p.a));
    std::printf("  %-34s %9.1f %s  [%.1f-%.1f]\n", bName, median(p.b), p.unit.c_str(), minimum(p.b), maximum(p.b));
    if (goal <= 0) {
        std::printf("  ratio %.2fx [%.2f-%.2f]   (no goal: beside its anchor)\n", ratio, minimum(r), maximum(r));
        return;
    }
    const bool met = atLeast ? ratio >= goal : ratio <= goal;
    std::printf("  ratio %.2fx [%.2f-%.2f]   goal %s %.2fx: %s\n", ratio, minimum(r), maximum(r), atLeast ? ">=" : "<=",
                goal, r.empty() ? "not measured" : met ? "met" : "NOT met");
}

}  // namespace bench
