// Test-only driver of the vector lanes (src/numeric/lanes/lanes.hpp, cel.hpp), built by
// tests/test_lanes.py; not part of the package.
//
//   lanes_probe chosen     prints the instruction set this process chose
//                          (after QUORVINE_LANES) and those the machine has
//   lanes_probe compare    evaluates a fixed sample of general complete
//                          integrals by the scalar code and by every lane entry
//                          the machine can run, and prints one line per entry:
//                          "<set> <kind> <integrals> <mismatches> <first mismatch>"
//   lanes_probe rings      evaluates batches of rings (kernels/heyrovsky.hpp,
//                          heyrovsky_magnification_at_offsets) through every
//                          lane set the machine has and compares each ring with
//                          the scalar entry of one ring; one line per set:
//                          "<set> rings <rings> <mismatches> <first mismatch>"
//
// The sample: a grid over the arguments' whole range (kc and p from 1e-300 to
// 1e300, a and b of both signs and zero, the non-numbers), pseudo-random
// arguments mixing short and long descents in one register, and every array
// length up to 3 registers at unaligned addresses (the partial last register).
// The rings: separations from 0 to 1e300 and Einstein radii from 1e-300 to 1e160
// source radii (and re / rstar out of range), each with offsets over the source
// (the quadrature's radii) mixed with rings for the scalar code: the near band
// and its edges, f = 0, rings through the lens's centre (r = 0) or beyond it
// (r < 0), radii needing scaling (beyond 2^200 or below 2^-200), subnormal
// offsets, offsets whose 1 - n = (f / s)^2 is subnormal, non-numbers; batches of
// every length up to 24 at unaligned addresses, and long ones across several
// blocks of 64. A batch must fault exactly when one
// of its rings does, with that first ring's text.
// Two results agree when their bits are equal, or when both are NaN (which NaN
// payload survives an operation on two NaNs is not part of the arithmetic).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <exception>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/core/fault.hpp"
#include "same_bits.hpp"

#include "kernels/heyrovsky.hpp"
#include "numeric/elliptic/cel.hpp"
#include "numeric/elliptic/cel_lanes.hpp"
#include "numeric/lanes/lanes.hpp"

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
void compare(const char* set, PairMany pair_many, const Sample& s) {
    const std::size_t n = s.size();
    std::vector<double> want(n), want2(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CelPair v = cel_pair(s.kc[i], s.p[i], s.a[i], s.b[i], s.p2[i], s.a2[i], s.b2[i]);
        want[i] = cel(s.kc[i], s.p[i], s.a[i], s.b[i]);
        want2[i] = cel(s.kc[i], s.p2[i], s.a2[i], s.b2[i]);
        if (!same(v.first, want[i]) || !same(v.second, want2[i])) std::printf("scalar pair differs at %zu\n", i);
    }
    Tally pair;
    std::vector<double> got(n), got2(n);
    pair_many(n, s.kc.data(), s.p.data(), s.a.data(), s.b.data(), s.p2.data(), s.a2.data(), s.b2.data(), got.data() + 0,
              got2.data());
    for (std::size_t i = 0; i < n; ++i) pair.check(got[i], want[i], i, s), pair.check(got2[i], want2[i], i, s);
    for (std::size_t length = 0; length <= 24; ++length) {
        const std::size_t at = 2 * length + 1;  // odd: never a register's alignment
        std::vector<double> out(length + 2, -7.0), out2(length + 2, -7.0);
        pair_many(length, &s.kc[at], &s.p[at], &s.a[at], &s.b[at], &s.p2[at], &s.a2[at], &s.b2[at], &out[1], &out2[1]);
        for (std::size_t i = 0; i < length; ++i)
            pair.check(out[1 + i], want[at + i], at + i, s), pair.check(out2[1 + i], want2[at + i], at + i, s);
        // nothing written outside the arrays
        if (out[0] != -7.0 || out[length + 1] != -7.0 || out2[0] != -7.0 || out2[length + 1] != -7.0)
            std::printf("%s wrote outside an array of length %zu\n", set, length);
    }
    pair.print(set, "cel_pair_many");
}

void scalar_pair_many(std::size_t n, const double* kc, const double* p1, const double* a1, const double* b1,
                      const double* p2, const double* a2, const double* b2, double* out1, double* out2) {
    for (std::size_t i = 0; i < n; ++i) {
        const CelPair v = cel_pair(kc[i], p1[i], a1[i], b1[i], p2[i], a2[i], b2[i]);
        out1[i] = v.first, out2[i] = v.second;
    }
}


// ---------------------------------------------------------------- rings ----

struct RingCase {
    double l, re, rstar;
    std::vector<double> f;
};

// Offsets for separation l and c = re / rstar: the radii of the source, then the
// rings for the scalar code, shuffled among them.
std::vector<double> ring_offsets(double l, double c, std::mt19937_64& random) {
    std::vector<double> f;
    for (int k = 0; k <= 40; ++k) f.push_back((k + 0.5) / 41.0 - l);
    for (int k = 1; k <= 8; ++k) f.push_back(std::ldexp(1.0, -k) - l);
    const double band = 1e-8 * std::fmin(l, c);
    const double tiny = std::numeric_limits<double>::denorm_min();
    for (double x : {0.0, -0.0, band, -band, std::nextafter(band, 0.0), std::nextafter(band, 1.0),
                     -std::nextafter(band, 1.0), 2.0 * band, tiny, -tiny, 1e-300, 1e-310, -l, -l + tiny,
                     -l + 1e-300, 0x1p200 - l, 0x1p201, 1e300, 0x1p-201 - l, 0x1p-199 - l, l * 1e-17, -l * 0.5,
                     l * 1e-150, l * 1e-154, l * 3e-155, l * 1e-160})
        f.push_back(x);
    for (std::size_t i = f.size() - 1; i > 0; --i) std::swap(f[i], f[random() % (i + 1)]);
    return f;
}

// A ring's value by the scalar entry of one ring, or the text of its fault.
struct RingValue {
    double value;
    std::string fault;
};

RingValue one_ring(double l, double f, double re, double rstar) {
    try {
        const auto v = quorvine::kernels::heyrovsky_magnification_at_offset(l, f, re, rstar);
        return {v ? *v : std::numeric_limits<double>::quiet_NaN(), ""};
    } catch (const quorvine::InternalFault& e) {
        return {0.0, e.what()};
    }
}

// The sample: for each separation and pair of radii the offsets above, less those
// on which the kernel faults (subnormal offsets beside a subnormal Einstein
// radius, where the scaled complements underflow); those, a NaN offset and rings
// beyond the lens (r < 0) each go into a short batch of their own among ordinary
// rings, for the faults.
std::vector<RingCase> ring_cases() {
    std::vector<RingCase> cases, faulting;
    std::mt19937_64 random(20261216);
    const double ls[] = {0.0, 5e-324, 1e-300, 1e-62, 1e-9, 1e-5, 0.3, 0.999, 1.0, 1.7, 3.0, 30.0, 1e5, 1e60, 2e60, 1e300};
    const double radii[][2] = {{1.0, 0.01}, {1.0, 1e-3}, {1.0, 0.1}, {1.0, 1.0},   {0.5, 7.0},    {1.0, 1e3},
                               {1.0, 1e-55}, {1.0, 1e55}, {1.0, 1e65}, {1.0, 1e-160}, {1e-310, 1.0}, {1.7e308, 8.0},
                               {5e-324, 1.7e308}, {1e-300, 1.0}, {1e-200, 1.0}};
    const auto among_ordinary = [](double l, double re, double rstar, double f) {
        RingCase c{l, re, rstar, {}};
        for (int k = 0; k < 11; ++k) c.f.push_back((k + 0.5) / 11.0 - l);
        c.f[5] = f;
        return c;
    };
    for (double l : ls)
        for (const auto& r : radii) {
            RingCase c{l, r[0], r[1], {}};
            for (double f : ring_offsets(l, r[0] / r[1], random)) {
                if (one_ring(l, f, r[0], r[1]).fault.empty()) c.f.push_back(f);
                else if (faulting.size() < 40) faulting.push_back(among_ordinary(l, r[0], r[1], f));
            }
            cases.push_back(c);
        }
    faulting.push_back(among_ordinary(0.5, 1.0, 0.01, std::numeric_limits<double>::quiet_NaN()));
    faulting.push_back(among_ordinary(0.5, 1.0, 0.01, -1.0));
    faulting.push_back(among_ordinary(-0.5, 1.0, 0.01, 1.0));
    cases.insert(cases.end(), faulting.begin(), faulting.end());
    return cases;
}

void compare_rings(const char* name, const std::function<void(double, std::span<const double>, double, double, double*)>& batch,
                   const std::vector<RingCase>& cases) {
    std::size_t rings = 0, mismatches = 0;
    std::string first;
    const auto check = [&](const RingCase& c, std::size_t at, std::size_t length) {
        std::vector<RingValue> want;
        std::string fault;
        for (std::size_t i = 0; i < length; ++i) {
            want.push_back(one_ring(c.l, c.f[at + i], c.re, c.rstar));
            if (fault.empty()) fault = want.back().fault;
        }
        std::vector<double> out(length + 2, -7.0);
        std::string got_fault;
        try {
            batch(c.l, std::span<const double>(c.f.data() + at, length), c.re, c.rstar, out.data() + 1);
        } catch (const quorvine::InternalFault& e) {
            got_fault = e.what();
        }
        rings += length;
        const auto miss = [&](std::size_t i, double got, double expected, const std::string& what) {
            if (mismatches++ == 0) {
                char text[300];
                std::snprintf(text, sizeof text, "l=%a,re=%a,rstar=%a,f=%a:%a!=%a%s", c.l, c.re, c.rstar,
                              i < length ? c.f[at + i] : 0.0, got, expected, what.c_str());
                first = text;
            }
        };
        if (out[0] != -7.0 || out[length + 1] != -7.0) miss(length, out[0], out[length + 1], "(written outside)");
        if (got_fault != fault) {
            miss(0, 0.0, 0.0, "(fault '" + got_fault + "' for '" + fault + "')");
            return;
        }
        if (!fault.empty()) return;
        for (std::size_t i = 0; i < length; ++i)
            if (!same(out[1 + i], want[i].value)) miss(i, out[1 + i], want[i].value, "");
    };
    for (const RingCase& c : cases) {
        check(c, 0, c.f.size());
        for (std::size_t length = 0; length <= 24 && 2 * length + 1 + length <= c.f.size(); ++length)
            check(c, 2 * length + 1, length);  // odd: never a register's alignment
    }
    // long batches: several blocks of 64, the last partial
    for (const RingCase& c : cases) {
        RingCase joined = c;
        for (int k = 0; k < 3; ++k) joined.f.insert(joined.f.end(), c.f.begin(), c.f.end());
        check(joined, 0, joined.f.size() - 5);
    }
    std::printf("%s rings %zu %zu %s\n", name, rings, mismatches, first.empty() ? "-" : first.c_str());
}

void compare_rings_by_set(const char* name, InstructionSet set, const std::vector<RingCase>& cases) {
    compare_rings(name, [set](double l, std::span<const double> f, double re, double rstar, double* out) {
        quorvine::kernels::heyrovsky_magnification_at_offsets(set, l, f, re, rstar, out);
    }, cases);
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
    if (mode == "rings") {
        const std::vector<RingCase> cases = ring_cases();
        compare_rings_by_set("scalar", InstructionSet::scalar, cases);
        compare_rings("dispatched", [](double l, std::span<const double> f, double re, double rstar, double* out) {
            quorvine::kernels::heyrovsky_magnification_at_offsets(l, f, re, rstar, out);
        }, cases);
#if defined(__x86_64__)
        compare_rings_by_set("sse2", InstructionSet::sse2, cases);
        if (__builtin_cpu_supports("avx2")) compare_rings_by_set("avx2", InstructionSet::avx2, cases);
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vl"))
            compare_rings_by_set("avx512", InstructionSet::avx512, cases);
#endif
        return 0;
    }
    if (mode != "compare") return 2;
    const Sample s = make_sample();
    compare("scalar", scalar_pair_many, s);
    compare("dispatched", cel_pair_many, s);
#if defined(__x86_64__)
    compare("sse2", lanes::cel_pair_many_sse2, s);
    if (__builtin_cpu_supports("avx2")) compare("avx2", lanes::cel_pair_many_avx2, s);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
        compare("avx512", lanes::cel_pair_many_avx512, s);
#endif
    return 0;
}
