#pragma once
// The benchmarks report the median of their rounds: one round slowed by another
// process or a page fault moves it less than it moves the mean.

#include <algorithm>
#include <vector>

namespace bench {

/// The middle value (the upper one of an even count); 0 for no values.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace bench
