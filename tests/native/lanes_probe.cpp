// Test-only driver of the vector lanes (src/numeric/lanes.hpp, cel.hpp), built by
// tests/test_lanes.py; not part of the package.
//
//   lanes_probe chosen     prints the instruction set this process chose
//                          (after QUORVINE_LANES) and those the machine has
//   lanes_probe compare    evaluates a fixed sample of general complete
//                          integrals by the scalar code and by every lane entry
//                          the machine can run, and prints one line per entry:
//                          "<set> <kind> <integrals> <mismatches> <first mismatch>"
//
// The sample: a grid over the arguments' whole range (kc and p from 1e-300 to
// 1e300, a and b of both signs and zero, the non-numbers), pseudo-random
// arguments mixing short and long descents in one register, and every array
// length up to 3 registers at unaligned addresses (the partial last register).
// Two results agree when their bits are equal, or when both are NaN (which NaN
// payload survives an operation on two NaNs is not part of the arithmetic).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/cel.hpp"
#include "numeric/cel_lanes.hpp"
#include "numeric/lanes.hpp"

namespace {

using namespace quorvine::numeric;

struct Sample {
    std::vector<double> kc, p, a, b, p2, a2, b2;
    void add(double kc_, double p_, double a_, double b_, double p2_, double a2_, double b2_) {
        kc.push_back(kc_), p.push_back(p_), a.push_back(a_), b.push_back(b_);
        p2.push_back(p2_), a2.push_back(a2_), b2.push_back(b2_);
    }
    std::size_t size() const { return kc.size(); }
};

Sample make_sample() {
    Sample s;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> positive;  // kc and p: 1e-300 .. 1e300, denser near 1
    for (int e = -300; e <= 300; e += 15) positive.push_back(std::pow(10.0, e));
    for (double x : {0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 1.0 - 1e-9, 1.0, 1.0 + 1e-9, 1.5, 3.0, 7.0})
        positive.push_back(x);
    std::vector<double> special = {0.0, -0.0, -1.0, inf, -inf, nan, 4.9e-324};
    std::vector<double> weights = {0.0, 1.0, -1.0, 2.5, -3e-7, 1e200, -1e-200};
    for (double kc : positive)
        for (double p : positive)
            for (std::size_t w = 0; w + 1 < weights.size(); w += 2)
                s.add(kc, p, weights[w], weights[w + 1], p, weights[w + 1], weights[w]);
    for (double x : special)
        for (double y : {0.5, 1.0, 1e-300})
            s.add(x, y, 1.0, 1.0, y, 1.0, 0.0), s.add(y, x, 1.0, 1.0, x, 0.0, 1.0),
                s.add(y, y, x, 1.0, 1.0, 1.0, x);
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> decades(-300.0, 300.0), near(-16.0, 0.0), weight(-5.0, 5.0);
    for (int i = 0; i < 200000; ++i) {
        // kc anywhere, or close to 1 (one or two steps) beside lanes that need nine
        const double kc = i % 3 == 0 ? 1.0 - std::pow(10.0, near(random)) : std::pow(10.0, decades(random));
        s.add(kc, std::pow(10.0, decades(random)), weight(random), weight(random),
              std::pow(10.0, decades(random) / 10.0), weight(random), weight(random));
    }
    return s;
}

bool same(double x, double y) {
    if (std::isnan(x) && std::isnan(y)) return true;
    std::uint64_t bx, by;
    std::memcpy(&bx, &x, 8);
    std::memcpy(&by, &y, 8);
    return bx == by;
}

using Many = void (*)(std::size_t, const double*, const double*, const double*, const double*, double*);
using PairMany = void (*)(std::size_t, const double*, const double*, const double*, const double*, const double*,
                          const double*, const double*, double*, double*);

struct Tally {
    std::size_t integrals = 0, mismatches = 0;
    std::string first;
    void check(double got, double want, std::size_t i, const Sample& s) {
        ++integrals;
        if (same(got, want)) return;
        if (mismatches++ == 0) {
            char text[200];
            std::snprintf(text, sizeof text, "kc=%a,p=%a,a=%a,b=%a:%a!=%a", s.kc[i], s.p[i], s.a[i], s.b[i], got,
                          want);
            first = text;
        }
    }
    void print(const char* set, const char* kind) const {
        std::printf("%s %s %zu %zu %s\n", set, kind, integrals, mismatches, first.empty() ? "-" : first.c_str());
    }
};

// One entry over the whole sample, then over every length up to 24 starting at
// an odd offset (so that loads are unaligned and the last register partial).
void compare(const char* set, Many many, PairMany pair_many, const Sample& s) {
    const std::size_t n = s.size();
    std::vector<double> want(n), want2(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CelPair v = cel_pair(s.kc[i], s.p[i], s.a[i], s.b[i], s.p2[i], s.a2[i], s.b2[i]);
        want[i] = cel(s.kc[i], s.p[i], s.a[i], s.b[i]);
        want2[i] = cel(s.kc[i], s.p2[i], s.a2[i], s.b2[i]);
        if (!same(v.first, want[i]) || !same(v.second, want2[i])) std::printf("scalar pair differs at %zu\n", i);
    }
    Tally single, pair;
    std::vector<double> got(n), got2(n);
    many(n, s.kc.data(), s.p.data(), s.a.data(), s.b.data(), got.data());
    pair_many(n, s.kc.data(), s.p.data(), s.a.data(), s.b.data(), s.p2.data(), s.a2.data(), s.b2.data(), got.data() + 0,
              got2.data());
    for (std::size_t i = 0; i < n; ++i) pair.check(got[i], want[i], i, s), pair.check(got2[i], want2[i], i, s);
    many(n, s.kc.data(), s.p.data(), s.a.data(), s.b.data(), got.data());
    for (std::size_t i = 0; i < n; ++i) single.check(got[i], want[i], i, s);
    for (std::size_t length = 0; length <= 24; ++length) {
        const std::size_t at = 2 * length + 1;  // odd: never a register's alignment
        std::vector<double> out(length + 2, -7.0), out2(length + 2, -7.0);
        many(length, &s.kc[at], &s.p[at], &s.a[at], &s.b[at], &out[1]);
        for (std::size_t i = 0; i < length; ++i) single.check(out[1 + i], want[at + i], at + i, s);
        pair_many(length, &s.kc[at], &s.p[at], &s.a[at], &s.b[at], &s.p2[at], &s.a2[at], &s.b2[at], &out[1], &out2[1]);
        for (std::size_t i = 0; i < length; ++i)
            pair.check(out[1 + i], want[at + i], at + i, s), pair.check(out2[1 + i], want2[at + i], at + i, s);
        // nothing written outside the arrays
        if (out[0] != -7.0 || out[length + 1] != -7.0 || out2[0] != -7.0 || out2[length + 1] != -7.0)
            std::printf("%s wrote outside an array of length %zu\n", set, length);
    }
    single.print(set, "cel_many");
    pair.print(set, "cel_pair_many");
}

void scalar_many(std::size_t n, const double* kc, const double* p, const double* a, const double* b, double* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = cel(kc[i], p[i], a[i], b[i]);
}

void scalar_pair_many(std::size_t n, const double* kc, const double* p1, const double* a1, const double* b1,
                      const double* p2, const double* a2, const double* b2, double* out1, double* out2) {
    for (std::size_t i = 0; i < n; ++i) {
        const CelPair v = cel_pair(kc[i], p1[i], a1[i], b1[i], p2[i], a2[i], b2[i]);
        out1[i] = v.first, out2[i] = v.second;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "chosen") {
        std::printf("%s", instruction_set_name(lane_instruction_set()));
#if defined(__x86_64__)
        std::printf(" sse2");
        if (__builtin_cpu_supports("avx2")) std::printf(" avx2");
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vl"))
            std::printf(" avx512");
#endif
        std::printf("\n");
        return 0;
    }
    if (mode != "compare") return 2;
    const Sample s = make_sample();
    compare("scalar", scalar_many, scalar_pair_many, s);
    compare("dispatched", cel_many, cel_pair_many, s);
#if defined(__x86_64__)
    compare("sse2", lanes::cel_many_sse2, lanes::cel_pair_many_sse2, s);
    if (__builtin_cpu_supports("avx2")) compare("avx2", lanes::cel_many_avx2, lanes::cel_pair_many_avx2, s);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
        compare("avx512", lanes::cel_many_avx512, lanes::cel_pair_many_avx512, s);
#endif
    return 0;
}
