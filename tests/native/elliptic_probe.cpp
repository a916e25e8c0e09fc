// Test-only driver of the elliptic-integral facility (src/numeric/elliptic/elliptic.hpp),
// built by tests/test_elliptic.py; not part of the package.
//
// Reads one call per line from standard input, "<operation> <argument>...", the
// arguments as decimal or hexadecimal floats (strtod), and writes one line per
// call:
//   value <v>      the result, %.17g
//   error <text>   a kernel error
//   fault <text>   an internal fault (its report on stderr is left alone)
// Operations: ellipe m, ellipk m, ellippi n m, ellipe_c mc, ellipk_c mc,
// ellippi_c nc mc.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/elliptic/elliptic.hpp"
#include "numeric/core/fault.hpp"

namespace {

using namespace quorvine;
using namespace quorvine::numeric;

void print(const Result<double>& r) {
    if (r) std::printf("value %.17g\n", *r);
    else std::printf("error %s\n", r.error().message);
}

bool call(const std::string& op, const std::vector<double>& a) {
    const auto n = a.size();
    if (op == "ellipe" && n == 1) print(ellipe(a[0]));
    else if (op == "ellipk" && n == 1) print(ellipk(a[0]));
    else if (op == "ellippi" && n == 2) print(ellippi(a[0], a[1]));
    else if (op == "ellipe_c" && n == 1) print(ellipe_c(a[0]));
    else if (op == "ellipk_c" && n == 1) print(ellipk_c(a[0]));
    else if (op == "ellippi_c" && n == 2) print(ellippi_c(a[0], a[1]));
    else return false;
    return true;
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string op, word;
        std::vector<double> args;
        in >> op;
        while (in >> word) args.push_back(std::strtod(word.c_str(), nullptr));
        try {
            if (!call(op, args)) std::printf("bad %s\n", line.c_str());
        } catch (const InternalFault& f) {
            std::string text = f.what();
            for (char& ch : text) {
                if (ch == '\n') ch = ' ';
            }
            std::printf("fault %s\n", text.c_str());
        }
    }
    return 0;
}
