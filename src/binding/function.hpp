// The function entry: one generic template turns a native routine into a
// module function.
//
//   binding::function<"name(a, b, c)", &routine>()
//
// gives the function record (PyMethodDef) of a Python function with that name,
// those parameters and that text signature, called with the fast-call-with-
// keywords convention. Its entry:
//   1. matches the arguments to the parameters (matching.hpp);
//   2. converts them in parameter order, each by the converter of the routine's
//      parameter type (double: to_double; FloatVector: to_float_vector). The
//      first failure is raised after naming the argument; later arguments are
//      not converted and vectors already made are released. The separations
//      of a routine of separations (FloatVector l first, Result<FloatVector>
//      returned) are taken as they lie where no conversion can fail
//      (separations.hpp) and read a slice at a time;
//   3. calls the routine, handing the vectors over by value; a routine of
//      separations is called on slices of l, with pending signals handled
//      between them and each slice's values written into the result list at
//      once (slices.hpp);
//   4. converts its value (to_python.hpp) or raises its kernel error as
//      RuntimeError with the kernel's text;
// all inside the fault trap (boundary.hpp). The interpreter lock is held
// throughout; no reference is kept beyond the call. A routine of separations
// called in the plainest form (Function::plain_call: every argument by
// position, exact floats in exact lists) skips steps 1 to 3's general forms:
// its values are read as they lie, onto the stack where the routine has an
// allocation-free entry.
//
// A routine may have a plain path of its own (plain_path.hpp), tried first.
//
// Routine return types: Result<FloatVector>, Result<std::vector<FloatVector>>,
// Result<double> for routines that can fail, FloatVector or double for those
// that cannot, PyRef for routines of the binding layer that build their result
// themselves (null with the error pending on failure).
#pragma once

#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding/boundary.hpp"
#include "binding/errors.hpp"
#include "binding/matching.hpp"
#include "binding/plain_path.hpp"
#include "binding/python.hpp"
#include "binding/separations.hpp"
#include "binding/signature.hpp"
#include "binding/slices.hpp"
#include "binding/to_native.hpp"
#include "binding/to_python.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::binding {
namespace detail {

template <class T>
inline constexpr bool unsupported = false;

// Argument converters, chosen by the routine's parameter type.
template <class T>
struct ArgumentConverter {
    static_assert(unsupported<T>, "routine parameters are double or FloatVector");
};
template <>
struct ArgumentConverter<double> {
    static bool convert(PyObject* object, double& value) { return to_double(object, value); }
};
template <>
struct ArgumentConverter<FloatVector> {
    static bool convert(PyObject* object, FloatVector& value) {
        value = take_argument_storage();
        return to_float_vector(object, value);
    }
};
template <>
struct ArgumentConverter<Separations> {
    static bool convert(PyObject* object, Separations& value) { return value.open(object); }
};

// Result converters, chosen by the routine's return type.
template <class T>
struct ResultConverter {
    static_assert(unsupported<T>, "routines return FloatVector, std::vector<FloatVector> or double, "
                                  "or a Result of one of them");
};
template <>
struct ResultConverter<double> {
    static PyObject* convert(double value) { return to_python(value); }
};
template <>
struct ResultConverter<FloatVector> {
    static PyObject* convert(const FloatVector& values) { return to_python(values); }
};
template <>
struct ResultConverter<std::vector<FloatVector>> {
    static PyObject* convert(const std::vector<FloatVector>& curves) { return to_python(curves); }
};
// A routine of the binding layer that builds its own result.
template <>
struct ResultConverter<PyRef> {
    static PyObject* convert(PyRef&& result) { return result.release(); }
};
template <class T>
struct ResultConverter<Result<T>> {
    static PyObject* convert(const Result<T>& result) {
        if (!result) {
            raise_kernel_error(result.error());
            return nullptr;
        }
        return ResultConverter<T>::convert(*result);
    }
};

template <class Routine>
struct RoutineTraits;
template <class R, class... Args>
struct RoutineTraits<R (*)(Args...)> {
    using result = std::remove_cvref_t<R>;
    using arguments = std::tuple<std::remove_cvref_t<Args>...>;
    using parameters = std::tuple<Args...>;  // as declared: by value or by reference
    static constexpr std::size_t arity = sizeof...(Args);
    // Routines of separations: FloatVector l first, one value per separation.
    static constexpr bool per_separation =
        arity > 0 && std::is_same_v<result, Result<FloatVector>> &&
        std::is_same_v<std::tuple_element_t<0, std::tuple<std::remove_cvref_t<Args>..., void>>, FloatVector>;
};
template <class R, class... Args>
struct RoutineTraits<R (*)(Args...) noexcept> : RoutineTraits<R (*)(Args...)> {};

// Gives the storage of a call's converted vectors back for the next call, when
// the call ends (whether it failed or not): a routine that takes a vector by
// reference leaves it with its storage, one that takes it by value has moved it.
template <class Arguments>
struct ArgumentStorageKeeper {
    Arguments& values;
    ~ArgumentStorageKeeper() {
        std::apply([](auto&... value) { (keep(value), ...); }, values);
    }
    static void keep(FloatVector& vector) noexcept { keep_argument_storage(vector); }
    template <class T>
    static void keep(T&) noexcept {}
};

// Converts one argument; on failure names it after its parameter.
template <class T>
bool convert_argument(PyObject* object, T& value, const char* parameter) {
    if (ArgumentConverter<T>::convert(object, value)) return true;
    ensure_error_set();
    name_argument_error(parameter);
    return false;
}

// The plainest short calls' arguments (Function::plain_call).
// Whether an argument has the plain form of its parameter: an exact float for
// a double, an exact list of at most `longest` elements for a float list.
template <class T>
bool plain_argument(PyObject* object, std::size_t longest) {
    if constexpr (std::is_same_v<T, double>) {
        return PyFloat_CheckExact(object);
    } else {
        static_assert(std::is_same_v<T, FloatVector>, "routine parameters are double or FloatVector");
        return PyList_CheckExact(object) && static_cast<std::size_t>(PyList_GET_SIZE(object)) <= longest;
    }
}

// The values of an exact list into `to` (room for its length); false at the
// first element that is not an exact float.
inline bool plain_floats(PyObject* list, double* to) {
    const Py_ssize_t count = PyList_GET_SIZE(list);
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = PyList_GET_ITEM(list, i);
        if (!PyFloat_CheckExact(item)) return false;
        to[i] = PyFloat_AS_DOUBLE(item);
    }
    return true;
}

// A plain argument's native value (its form checked by plain_argument);
// false where a list holds something other than exact floats.
inline bool plain_value(PyObject* object, double& value) {
    value = PyFloat_AS_DOUBLE(object);
    return true;
}
inline bool plain_value(PyObject* object, FloatVector& value) {
    value = take_argument_storage();
    value.resize(static_cast<std::size_t>(PyList_GET_SIZE(object)));
    return plain_floats(object, value.data());
}

// The longest float list (beside l) that an in-place call reads onto the stack.
inline constexpr std::size_t kStackList = 64;

// A plain argument read for an in-place call: a double, or the floats of a
// list of at most kStackList on the stack (lent to the entry as a span). The
// constructors are user-provided, so that the tuple holding them does not
// zero the storage first.
template <class T>
struct StackArgument;
template <>
struct StackArgument<double> {
    StackArgument() {}
    bool read(PyObject* object) { return plain_value(object, value); }
    double get() const { return value; }
    double value;
};
template <>
struct StackArgument<FloatVector> {
    StackArgument() {}
    bool read(PyObject* list) {
        count = static_cast<std::size_t>(PyList_GET_SIZE(list));
        return plain_floats(list, values);
    }
    std::span<const double> get() const { return {values, count}; }
    double values[kStackList];
    std::size_t count;
};

}  // namespace detail

template <FixedString Signature, auto Routine, auto InPlace = nullptr>
class Function {
    using Names = Description<Signature>;
    using Traits = detail::RoutineTraits<decltype(Routine)>;
    static_assert(Names::count == Traits::arity,
                  "the text signature names as many parameters as the routine takes");

    static constexpr ParameterList parameter_list{Names::name.data(), Names::parameters.data(),
                                                  Names::count};

    // The routine called over the separations in slices, with the other
    // arguments (values' elements 1, 2, ...).
    template <std::size_t... J>
    static PyObject* slice_call(Separations& separations, typename Traits::arguments& values,
                                std::index_sequence<J...>) {
        return call_in_slices([](auto&&... a) { return Routine(std::forward<decltype(a)>(a)...); },
                              separations, std::get<J + 1>(values)...);
    }

    template <std::size_t... I>
    static PyObject* convert_and_call(PyObject* const* slots, std::index_sequence<I...>) {
        typename Traits::arguments values;
        const detail::ArgumentStorageKeeper<typename Traits::arguments> keeper{values};
        if constexpr (Traits::per_separation) {
            // The separations are read a slice at a time (separations.hpp);
            // the other arguments are converted whole, in order.
            Separations separations;
            if (!detail::convert_argument(slots[0], separations, Names::parameters[0])) return nullptr;
            const bool converted =
                ((I == 0 || detail::convert_argument(slots[I], std::get<I>(values), Names::parameters[I])) && ...);
            if (!converted) return nullptr;
            return slice_call(separations, values, std::make_index_sequence<Names::count - 1>{});
        } else {
            // && folds left to right and stops at the first failure.
            const bool converted =
                (detail::convert_argument(slots[I], std::get<I>(values), Names::parameters[I]) && ...);
            if (!converted) return nullptr;
            // Each argument as the routine declares it: moved into a value
            // parameter, lent to a reference.
            return detail::ResultConverter<typename Traits::result>::convert(
                Routine(std::forward<std::tuple_element_t<I, typename Traits::parameters>>(std::get<I>(values))...));
        }
    }

    // The plainest short call of a routine of separations: every argument
    // given by position, l an exact list of at most kFirstSlice exact floats,
    // each double parameter an exact float, each float-list parameter an
    // exact list of at most kArgumentSpareCapacity exact floats. No argument
    // can then fail to match or convert, and reading them runs no Python code,
    // so the call is the routine's on the values as they lie, with none of the
    // general path's matching, conversion or slicing. Anything else, checked
    // before anything is done, returns false and takes the general path.
    // A routine with an allocation-free entry (InPlace) is called through it
    // where its lists are no longer than kStackList: every value on the stack.
    static constexpr bool has_plain_path = Traits::per_separation;

    template <std::size_t... J>
    static bool plain_call(PyObject* const* args, PyObject*& result, std::index_sequence<J...>) {
        using Rest = std::tuple<std::tuple_element_t<J + 1, typename Traits::arguments>...>;
        PyObject* l = args[0];
        if (!PyList_CheckExact(l)) return false;
        const auto count = static_cast<std::size_t>(PyList_GET_SIZE(l));
        if (count > kFirstSlice) return false;
        // Told by the entry's type: a function's address compared with null is
        // not a constant expression where the sanitizers instrument it.
        if constexpr (!std::is_same_v<decltype(InPlace), std::nullptr_t>) {
            if ((detail::plain_argument<std::tuple_element_t<J, Rest>>(args[J + 1], detail::kStackList) && ...)) {
                std::tuple<detail::StackArgument<std::tuple_element_t<J, Rest>>...> rest;
                double values[kFirstSlice];
                if (!detail::plain_floats(l, values) || !(std::get<J>(rest).read(args[J + 1]) && ...)) return false;
                const std::span<const double> separations(values, count);
                const Result<void> done = InPlace(separations, std::get<J>(rest).get()..., values);
                if (done) {
                    result = to_python(separations);
                } else {
                    raise_kernel_error(done.error());
                    result = nullptr;
                }
                return true;
            }
        }
        if (!(detail::plain_argument<std::tuple_element_t<J, Rest>>(args[J + 1], kArgumentSpareCapacity) && ...))
            return false;
        FloatVector buffer = take_short_buffer(count);
        if (!detail::plain_floats(l, buffer.data())) {
            return_short_buffer(std::move(buffer));
            return false;
        }
        Rest rest;
        const detail::ArgumentStorageKeeper<Rest> keeper{rest};
        if (!(detail::plain_value(args[J + 1], std::get<J>(rest)) && ...)) {
            return_short_buffer(std::move(buffer));
            return false;
        }
        // Each argument as the routine declares it: moved into a value
        // parameter, lent to a reference.
        auto values = Routine(std::move(buffer), std::forward<std::tuple_element_t<J + 1, typename Traits::parameters>>(
                                                     std::get<J>(rest))...);
        result = short_call_result(values);
        return true;
    }

    static PyObject* call(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        if constexpr (PlainPath<Routine>::exists) {
            PyObject* result = nullptr;
            if (PlainPath<Routine>::call(args, nargs, kwnames, result)) return result;
        }
        if constexpr (has_plain_path) {
            PyObject* result = nullptr;
            if (kwnames == nullptr && nargs == static_cast<Py_ssize_t>(Names::count) &&
                plain_call(args, result, std::make_index_sequence<Names::count - 1>{})) {
                return result;
            }
        }
        PyObject* slots[Names::count > 0 ? Names::count : 1] = {};
        if (!match_arguments(parameter_list, args, nargs, kwnames, slots)) return nullptr;
        return convert_and_call(slots, std::make_index_sequence<Names::count>{});
    }

public:
    static PyObject* entry(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) noexcept {
        return trap_faults(Names::name.data(), [&] { return call(args, nargs, kwnames); });
    }

    static PyMethodDef record() {
        // The entry has the fast-call-with-keywords signature; the record's
        // field has the classic one. The cast through void(*)() is the
        // documented way to store it.
        return {Names::name.data(),
                reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&entry)),
                METH_FASTCALL | METH_KEYWORDS, Names::doc.data()};
    }
};

// The function record of one module function: one row of the function table.
// A routine of separations may name its allocation-free entry, InPlace, of
// the routine's parameters with each float list taken as a
// std::span<const double>, and a last one, double* out (which may be l's
// storage): Result<void> InPlace(std::span<const double> l, rest..., double* out),
// giving the routine's values (and its errors and faults) in out. The
// plainest short calls (Function::plain_call) then take it.
template <FixedString Signature, auto Routine, auto InPlace = nullptr>
PyMethodDef function() {
    return Function<Signature, Routine, InPlace>::record();
}

}  // namespace quorvine::binding
