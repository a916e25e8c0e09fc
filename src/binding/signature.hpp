// Compile-time description of a module function, parsed from its text signature.
//
// A function is described by one string literal, its text signature, e.g.
// "witt_mao_magnification(l, re, rstar)". From it this header derives, at
// compile time and with static storage:
//   name        "witt_mao_magnification"
//   parameters  {"l", "re", "rstar"}
//   doc         "witt_mao_magnification(l, re, rstar)\n--\n\n"
// The docstring is the text signature alone, in the form the interpreter
// recognises: it reports "(l, re, rstar)" as __text_signature__ and None as
// __doc__. A malformed signature does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quorvine::binding {

// A string literal usable as a template argument.
template <std::size_t Size>
struct FixedString {
    char text[Size]{};
    consteval FixedString(const char (&literal)[Size]) {
        for (std::size_t i = 0; i < Size; ++i) text[i] = literal[i];
    }
    consteval std::string_view view() const { return {text, Size - 1}; }
};

namespace detail {

consteval bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The text between the parentheses; "name(a, b)" is the only accepted form.
// The parenthesis is searched by index, not with string_view::find: GCC 12 with
// -fsanitize=null (part of -fsanitize=undefined, the diagnostic build) refuses
// find()'s null test on a pointer into the template argument as "not a constant
// expression", and the sanitized extension would not compile.
consteval std::string_view parameter_text(std::string_view signature) {
    std::size_t open = 0;
    while (open < signature.size() && signature[open] != '(') ++open;
    if (open == 0 || open == signature.size() || signature.back() != ')') {
        throw "a text signature has the form name(a, b, c)";
    }
    for (char c : signature.substr(0, open)) {
        if (!is_identifier_char(c)) throw "a function name is an identifier";
    }
    return signature.substr(open + 1, signature.size() - open - 2);
}

consteval std::size_t parameter_count(std::string_view parameters) {
    if (parameters.empty()) return 0;
    std::size_t count = 1;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i] != ',') continue;
        if (i + 1 >= parameters.size() || parameters[i + 1] != ' ') {
            throw "parameters are separated by \", \"";
        }
        ++count;
    }
    return count;
}

// The parameter names, each followed by '\0', in one array: "a, b" -> "a\0b\0".
template <std::size_t Size>
consteval std::array<char, Size> split_names(std::string_view parameters) {
    std::array<char, Size> names{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const char c = parameters[i];
        if (c == ',') {
            names[out++] = '\0';
            ++i;  // the space after the comma
        } else if (is_identifier_char(c)) {
            names[out++] = c;
        } else {
            throw "a parameter name is an identifier";
        }
    }
    names[out] = '\0';
    return names;
}

template <std::size_t Count, std::size_t Size>
consteval std::array<std::size_t, Count> name_offsets(const std::array<char, Size>& names) {
    std::array<std::size_t, Count> offsets{};
    std::size_t start = 0;
    for (std::size_t k = 0; k < Count; ++k) {
        if (names[start] == '\0') throw "a parameter name is empty";
        offsets[k] = start;
        while (names[start] != '\0') ++start;
        ++start;
    }
    for (std::size_t a = 0; a < Count; ++a) {
        for (std::size_t b = a + 1; b < Count; ++b) {
            if (std::string_view(names.data() + offsets[a]) == std::string_view(names.data() + offsets[b])) {
                throw "parameter names are distinct";
            }
        }
    }
    return offsets;
}

template <std::size_t Size>
consteval std::array<char, Size> terminated(std::string_view text, std::string_view suffix = {}) {
    std::array<char, Size> out{};
    std::size_t i = 0;
    for (char c : text) out[i++] = c;
    for (char c : suffix) out[i++] = c;
    out[i] = '\0';
    return out;
}

}  // namespace detail

template <FixedString Signature>
struct Description {
    static constexpr std::string_view signature = Signature.view();
    static constexpr std::string_view parameter_text = detail::parameter_text(signature);
    static constexpr std::size_t count = detail::parameter_count(parameter_text);

    static constexpr auto name =
        detail::terminated<signature.size() - parameter_text.size() - 1>(
            signature.substr(0, signature.size() - parameter_text.size() - 2));
    static constexpr auto doc =
        detail::terminated<signature.size() + 6>(signature, "\n--\n\n");

    static constexpr auto name_storage = detail::split_names<parameter_text.size() + 1>(parameter_text);
    static constexpr auto offsets = detail::name_offsets<count>(name_storage);
    static constexpr std::array<const char*, count> parameters = [] {
        std::array<const char*, count> pointers{};
        for (std::size_t k = 0; k < count; ++k) pointers[k] = name_storage.data() + offsets[k];
        return pointers;
    }();
};

}  // namespace quorvine::binding
