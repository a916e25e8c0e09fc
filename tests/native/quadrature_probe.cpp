// Test-only driver of the tanh-sinh quadrature (src/numeric/quadrature.hpp),
// built by tests/test_quadrature.py; not part of the package.
//
// Without arguments: for each integrand of the table one line
//   <name> <estimate %.17g> <level> <evaluations> <1 if every node lay strictly inside>
// With "threads": the first integrand from four threads at once, one value a line.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>
#include "numeric/quadrature.hpp"

using quorvine::numeric::tanh_sinh;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case { const char* name; double a, b; double (*f)(double, double, double); };

const Case kCases[] = {
    {"exp", 0.0, 1.0, [](double x, double, double) { return std::exp(x); }},
    {"inverse_sqrt_left", 0.0, 1.0, [](double, double xa, double) { return 1.0 / std::sqrt(xa); }},
    {"inverse_sqrt_right", 0.0, 1.0, [](double, double, double xb) { return 1.0 / std::sqrt(xb); }},
    {"log_left", 0.0, 1.0, [](double, double xa, double) { return std::log(xa); }},
    {"quarter_circle", 0.0, 1.0, [](double x, double, double xb) { return std::sqrt(xb * (1.0 + x)); }},
    {"limb_slope", 0.0, 1.0, [](double x, double, double xb) { return x / std::sqrt(xb * (1.0 + x)); }},
    {"log_near_end", 0.0, 1.0, [](double, double, double xb) { return std::log(xb + 1e-6); }},
    {"runge", -1.0, 1.0, [](double x, double, double) { return 1.0 / (1.0 + 25.0 * x * x); }},
    {"square_away_from_0", 2.0, 3.0, [](double x, double, double) { return x * x; }},
    {"narrow", 1.0, 1.0 + 1e-12, [](double x, double, double) { return x; }},
    // No double lies strictly inside: no node at all, and an integral of 0.
    {"denormal_width", 0.0, 5e-324, [](double, double, double) { return 1.0; }},
    // log(x - 1) from the rounded x: -inf where x rounds onto 1, counted as zero.
    {"log_rounded", 1.0, 2.0, [](double x, double, double) { return std::log(x - 1.0); }},
    {"all_nan", 0.0, 1.0, [](double, double, double) { return kNaN; }},
    {"all_inf", 0.0, 1.0, [](double, double, double) { return HUGE_VAL; }},
    {"empty", 0.5, 0.5, [](double, double, double) { return 1.0; }},
    {"reversed", 1.0, 0.0, [](double, double, double) { return 1.0; }},
};

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "threads") == 0) {
        // First use of the node tables from four threads at once.
        std::vector<double> got(4);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&got, i] { got[i] = tanh_sinh(kCases[0].f, 0.0, 1.0).value; });
        for (auto& t : threads) t.join();
        for (double v : got) std::printf("%.17g\n", v);
        return 0;
    }
    for (const Case& c : kCases) {
        static double a, b;
        static bool inside;
        static double (*f)(double, double, double);
        a = c.a, b = c.b, f = c.f, inside = true;
        const auto checked = [](double x, double xa, double xb) {
            if (!(xa > 0.0 && xb > 0.0 && x >= a && x <= b)) inside = false;
            return f(x, xa, xb);
        };
        const auto r = tanh_sinh(checked, c.a, c.b);
        std::printf("%s %.17g %d %d %d\n", c.name, r.value, r.level, r.evaluations, inside ? 1 : 0);
    }
}
