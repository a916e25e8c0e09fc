// Bit-for-bit equality of two doubles for the probes' comparisons across
// instruction sets: the same bits, or both NaN (whatever their payloads).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

inline bool same(double x, double y) {
    if (std::isnan(x) && std::isnan(y)) return true;
    std::uint64_t bx, by;
    std::memcpy(&bx, &x, 8);
    std::memcpy(&by, &y, 8);
    return bx == by;
}
