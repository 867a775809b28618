#pragma once
// What every benchmark program shares: samples in milliseconds, their median and 99th percentile
// (nearest rank), the calling thread's processor time, and the one output form scripts/bench.sh
// collects: a line "NAME value unit". Anything else a program prints (progress, details) is ignored by
// the script.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace kavro::bench {

using SteadyClock = std::chrono::steady_clock;

inline double msBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Processor time of the calling thread: what a piece of work costs, whatever the machine's load (wall
// time on a busy machine mostly measures the wait for a core).
inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Nearest-rank percentile: the smallest sample with at least `fraction` of the samples at or below it.
inline double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty()) {
        return std::nan("");
    }
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    return samples[std::min(samples.size() - 1, rank == 0 ? 0 : rank - 1)];
}

inline double median(const std::vector<double>& samples)
{
    return percentile(samples, 0.5);
}
inline double p99(const std::vector<double>& samples)
{
    return percentile(samples, 0.99);
}

// Three to four significant digits, never an exponent, so that the line stays "NAME value unit".
inline void printFigure(const std::string& name, double value, const std::string& unit)
{
    const double magnitude = std::fabs(value);
    const int decimals = magnitude >= 1000 ? 0
        : magnitude >= 100                 ? 1
        : magnitude >= 10                  ? 2
        : magnitude >= 1                   ? 3
                                           : 4;
    std::printf("%s %.*f %s\n", name.c_str(), decimals, value, unit.c_str());
    std::fflush(stdout);
}

// A count (blocks, ticks, pages): a whole number.
inline void printCount(const std::string& name, long long value, const std::string& unit)
{
    std::printf("%s %lld %s\n", name.c_str(), value, unit.c_str());
    std::fflush(stdout);
}

} // namespace kavro::bench
