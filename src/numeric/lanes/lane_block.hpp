// R registers of one instruction set's lane operations (lane_ops_<set>.hpp, the
// struct V) taken as one block of R * V::width doubles, every operation applied
// to each register in turn: the arithmetic written as operators, so that a lane
// body with long formulas (kernels/disk_series_lanes_body.hpp) reads like the
// scalar code it follows. With R = 2 the two registers are independent chains
// through a recurrence, whose latency one alone would expose.
//
// Each operator is the V operation of the same name (a separately rounded IEEE
// operation per lane; negation flips the sign bit only, as the scalar -x does),
// so a block returns the scalar code's bits wherever the body keeps its order.
// Include after a set's lane operations, from a file compiled for that set;
// internal linkage.
#pragma once

namespace {

template <class V, int R>
struct Block {
    using Reg = typename V::Reg;
    static constexpr int size = R * static_cast<int>(V::width);
    Reg r[R];

    static Block load(const double* x) {
        Block b;
        for (int k = 0; k < R; ++k) b.r[k] = V::load(x + k * V::width);
        return b;
    }
    static Block splat(double x) {
        Block b;
        for (int k = 0; k < R; ++k) b.r[k] = V::set1(x);
        return b;
    }
    void store(double* x) const {
        for (int k = 0; k < R; ++k) V::store(x + k * V::width, r[k]);
    }
#define QUORVINE_BLOCK_OP(op, name)                                   \
    friend Block operator op(const Block& x, const Block& y) {        \
        Block b;                                                      \
        for (int k = 0; k < R; ++k) b.r[k] = V::name(x.r[k], y.r[k]); \
        return b;                                                     \
    }
    QUORVINE_BLOCK_OP(+, add)
    QUORVINE_BLOCK_OP(-, sub)
    QUORVINE_BLOCK_OP(*, mul)
    QUORVINE_BLOCK_OP(/, div)
#undef QUORVINE_BLOCK_OP
    Block operator-() const {
        Block b;
        for (int k = 0; k < R; ++k) b.r[k] = V::neg(r[k]);
        return b;
    }
    friend Block sqrt(const Block& x) {
        Block b;
        for (int k = 0; k < R; ++k) b.r[k] = V::sqrt(x.r[k]);
        return b;
    }
    // where x <= y, a; elsewhere (x or y NaN too) c
    static Block where_le(const Block& x, const Block& y, const Block& a, const Block& c) {
        Block b;
        for (int k = 0; k < R; ++k) b.r[k] = V::select(V::le(x.r[k], y.r[k]), a.r[k], c.r[k]);
        return b;
    }
    // where x < y, a; elsewhere (x or y NaN too) c
    static Block where_lt(const Block& x, const Block& y, const Block& a, const Block& c) {
        Block b;
        for (int k = 0; k < R; ++k) b.r[k] = V::select(V::lt(x.r[k], y.r[k]), a.r[k], c.r[k]);
        return b;
    }
    // whether x < y holds in no lane
    static bool none_lt(const Block& x, const Block& y) {
        bool none = true;
        for (int k = 0; k < R; ++k) none = none && V::none(V::lt(x.r[k], y.r[k]));
        return none;
    }
};

}  // namespace
