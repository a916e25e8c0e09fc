// Test-only driver of the uniform disk's batch entry (src/kernels/witt_mao.hpp),
// built by tests/test_lanes.py; not part of the package. The instruction set is
// the process's (QUORVINE_LANES), so the test runs it once per set.
//
//   disk_probe compare   evaluates a fixed table of disks, each with its own
//                        separation and radius, by the one-element kernel and by
//                        uniform_disk_magnifications, and prints
//                        "<set> <disks> <mismatches> <first mismatch>"
//   disk_probe fault     a table whose fourth disk has a NaN separation: prints
//                        the fault text of the one-element kernel taken in order
//                        and that of the batch entry, one line each
//   disk_probe values    the table's disks by the one-element kernel, one line
//                        each, "<l> <rho> <value>" in hexadecimal (%a), or
//                        "<l> <rho> error <text>", "<l> <rho> fault" (every bit shown: .ci/cross_aarch64
//                        compares them across processors)
//
// The table mixes every route of the kernel: over the disk, on and beside the
// rim, both switches (2 and 8 source radii), the far field, sizes from 1e-300 to
// 1e300 (scaled forms for rho <= 1 and rho > 1 in one vector group), and input of
// no positive size (negative separations or radii, rho = 0 or infinite), which
// the kernel takes as written, with its errors. It is taken whole (several
// blocks), in every length up to 24 from an odd offset, shuffled, and in place.
// Two results agree when their bits are equal, or when both are NaN.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernels/witt_mao.hpp"
#include "numeric/core/fault.hpp"
#include "same_bits.hpp"
#include "numeric/lanes/lanes.hpp"

namespace {

using namespace quorvine;

struct Table {
    std::vector<double> l, rho;
    void add(double l_, double rho_) { l.push_back(l_), rho.push_back(rho_); }
    std::size_t size() const { return l.size(); }
};

bool faults(double l, double rho) {
    try {
        (void)kernels::uniform_disk_magnification(l, rho);
        return false;
    } catch (const InternalFault&) {
        return true;
    }
}

Table make_table() {
    Table t;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> ls;
    for (int k = 0; k <= 96; ++k) ls.push_back(k / 8.0);  // 0 .. 12, both switches on the grid
    for (double centre : {1.0, 2.0, 8.0})
        for (int e = 1; e <= 17; ++e) ls.push_back(centre - std::pow(10.0, -e)), ls.push_back(centre + std::pow(10.0, -e));
    for (double x : {1e-300, 5e-324, 1e-8, 20.0, 1e3, 1e6, 1e150, 1e300, 1.7e308}) ls.push_back(x);
    const std::vector<double> rhos = {1e-300, 1e-160, 1e-8, 1e-3, 0.01, 0.5, 1.0, 1.0000000000000002, 2.0, 1e3, 1e160, 1e300};
    // each separation with each radius, the radius changing from one disk to the next
    for (std::size_t i = 0; i < ls.size(); ++i)
        for (std::size_t j = 0; j < rhos.size(); ++j) t.add(ls[i], rhos[(i + j) % rhos.size()]);
    // input of no positive size, between ordinary disks, where the kernel gives
    // a value or an error (an infinite radius faults: d = u - rho is NaN there)
    for (double l : {0.0, 0.5, 1.0, 3.0, 10.0, inf})
        for (double rho : {0.0, -0.5, -2.0, -1e-300, -1e300}) {
            if (!faults(l, rho)) t.add(l, rho), t.add(1.5, 0.3);
        }
    for (double l : {-0.5, -1.0, -3.0, -20.0}) {
        if (!faults(l, 0.1)) t.add(l, 0.1), t.add(-l, 0.1);
    }
    // pseudo-random disks in every region
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> separation(0.0, 12.0), decades(-12.0, 12.0);
    for (int i = 0; i < 3000; ++i) {
        // drawn in sequence: the order in which a call's arguments are evaluated
        // differs between compilers and processors
        const double l = separation(random);
        t.add(l, std::pow(10.0, decades(random)));
    }
    return t;
}

double one_by_one(double l, double rho) {
    const Result<double> a = kernels::uniform_disk_magnification(l, rho);
    return a ? *a : std::numeric_limits<double>::quiet_NaN();
}

struct Tally {
    std::size_t disks = 0, mismatches = 0;
    std::string first;
    void check(double got, double want, double l, double rho) {
        ++disks;
        if (same(got, want)) return;
        if (mismatches++ == 0) {
            char text[160];
            std::snprintf(text, sizeof text, "l=%a,rho=%a:%a!=%a", l, rho, got, want);
            first = text;
        }
    }
};

void compare() {
    const Table t = make_table();
    const std::size_t n = t.size();
    std::vector<double> want(n);
    for (std::size_t i = 0; i < n; ++i) want[i] = one_by_one(t.l[i], t.rho[i]);
    Tally tally;
    // whole: several blocks
    std::vector<double> out(n + 2, -7.0);
    kernels::uniform_disk_magnifications(t.l, t.rho, &out[1]);
    for (std::size_t i = 0; i < n; ++i) tally.check(out[1 + i], want[i], t.l[i], t.rho[i]);
    if (out[0] != -7.0 || out[n + 1] != -7.0) std::printf("wrote outside the whole table\n");
    // every short length from an odd offset, each window taken from a stretch
    // that mixes routes (the grid runs through every radius)
    for (std::size_t length = 0; length <= 24; ++length) {
        for (std::size_t at = 1; at + length <= n; at += 97) {
            std::vector<double> part(length + 2, -7.0);
            kernels::uniform_disk_magnifications({&t.l[at], length}, {&t.rho[at], length}, &part[1]);
            for (std::size_t i = 0; i < length; ++i) tally.check(part[1 + i], want[at + i], t.l[at + i], t.rho[at + i]);
            if (part[0] != -7.0 || part[length + 1] != -7.0) std::printf("wrote outside length %zu\n", length);
        }
    }
    // shuffled: every block a mixture of all routes
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937_64(7));
    std::vector<double> l(n), rho(n), got(n);
    for (std::size_t i = 0; i < n; ++i) l[i] = t.l[order[i]], rho[i] = t.rho[order[i]];
    kernels::uniform_disk_magnifications(l, rho, got.data());
    for (std::size_t i = 0; i < n; ++i) tally.check(got[i], want[order[i]], l[i], rho[i]);
    // in place: the values written over the separations
    kernels::uniform_disk_magnifications(l, rho, l.data());
    for (std::size_t i = 0; i < n; ++i) tally.check(l[i], want[order[i]], t.l[order[i]], rho[i]);
    std::printf("%s %zu %zu %s\n", numeric::instruction_set_name(numeric::lane_instruction_set()), tally.disks,
                tally.mismatches, tally.first.empty() ? "-" : tally.first.c_str());
}

template <class F>
void print_fault(F&& f) {
    try {
        f();
        std::printf("no fault\n");
    } catch (const InternalFault& e) {
        std::printf("%s\n", e.what());
    }
}

void fault() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> l = {0.5, 9.0, 1.0, nan, -1.0, std::numeric_limits<double>::infinity()};
    const std::vector<double> rho = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    print_fault([&] {
        for (std::size_t i = 0; i < l.size(); ++i) (void)one_by_one(l[i], rho[i]);
    });
    std::vector<double> out(l.size());
    print_fault([&] { kernels::uniform_disk_magnifications(l, rho, out.data()); });
}

void values() {
    const Table t = make_table();
    for (std::size_t i = 0; i < t.size(); ++i) {
        try {
            const Result<double> a = kernels::uniform_disk_magnification(t.l[i], t.rho[i]);
            if (a) std::printf("%a %a %a\n", t.l[i], t.rho[i], *a);
            else std::printf("%a %a error %s\n", t.l[i], t.rho[i], a.error().message);
        } catch (const InternalFault&) {
            std::printf("%a %a fault\n", t.l[i], t.rho[i]);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "compare") return compare(), 0;
    if (mode == "values") return values(), 0;
    if (mode == "fault") return fault(), 0;
    return 2;
}
