// The module's functions, in registration order (the order of __all__).
#pragma once

#include <span>

#include "binding/python.hpp"

namespace quorvine::lib {

// The function records, static for the life of the process (the function
// objects made from them keep pointing at them).
std::span<PyMethodDef> function_table();

}  // namespace quorvine::lib
