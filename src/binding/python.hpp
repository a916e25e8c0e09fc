// The one place where the interpreter's C interface is included: every
// translation unit of the binding layer and of the module entry includes this
// header first, so that all of them see the same configuration (Py_ssize_t
// lengths for the "#" formats of the argument parsers).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
