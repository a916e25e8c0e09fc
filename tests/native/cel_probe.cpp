// Test-only driver of the general complete elliptic integral (src/numeric/elliptic/cel.hpp),
// built by tests/test_cel.py; not part of the package.
//
// Reads one integral a line from standard input, "kc p a b" (decimal or
// hexadecimal floats, strtod), evaluates every one by the scalar entry cel and,
// all of them in one call, by the lane entry cel_pair_many, each row in both
// slots of its pair (lanes chosen as for the module: QUORVINE_LANES narrows
// them), and writes one line per integral:
//   <cel %.17g> <cel_pair_many, first %.17g> <cel_pair_many, second %.17g>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/elliptic/cel.hpp"

int main() {
    std::vector<double> kc, p, a, b;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string word[4];
        if (!(in >> word[0] >> word[1] >> word[2] >> word[3])) continue;
        kc.push_back(std::strtod(word[0].c_str(), nullptr));
        p.push_back(std::strtod(word[1].c_str(), nullptr));
        a.push_back(std::strtod(word[2].c_str(), nullptr));
        b.push_back(std::strtod(word[3].c_str(), nullptr));
    }
    std::vector<double> first(kc.size()), second(kc.size());
    quorvine::numeric::cel_pair_many(kc.size(), kc.data(), p.data(), a.data(), b.data(), p.data(), a.data(),
                                     b.data(), first.data(), second.data());
    for (std::size_t i = 0; i < kc.size(); ++i)
        std::printf("%.17g %.17g %.17g\n", quorvine::numeric::cel(kc[i], p[i], a[i], b[i]), first[i], second[i]);
    return 0;
}
