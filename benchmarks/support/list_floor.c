/* The least any list-returning module function can cost: a function of the
 * same calling convention (fast call with keywords) and the same three
 * arguments as witt_mao_magnification(l, re, rstar) that reads the floats of
 * an exact list and returns a new list of new floats, computing nothing
 * (each value is the separation times rstar / re). The benchmarks build it
 * with the system's C compiler (support/list_floor.py) and time it beside the
 * module, so that what the interpreter itself charges for a call, its
 * arguments and its result list (float objects, the list, their release) is
 * told apart from what the module adds. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

static PyObject* floor_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    (void)self;
    if (nargs != 3 || kwnames != NULL) {
        PyErr_SetString(PyExc_TypeError, "floor(l, re, rstar), positional");
        return NULL;
    }
    PyObject* l = args[0];
    if (!PyList_CheckExact(l)) {
        PyErr_SetString(PyExc_TypeError, "l: a list of floats");
        return NULL;
    }
    const double re = PyFloat_AsDouble(args[1]), rstar = PyFloat_AsDouble(args[2]);
    if (PyErr_Occurred()) return NULL;
    const double rho = rstar / re;
    const Py_ssize_t n = PyList_GET_SIZE(l);
    PyObject* out = PyList_New(n);
    if (out == NULL) return NULL;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyList_GET_ITEM(l, i);
        const double x = PyFloat_CheckExact(item) ? PyFloat_AS_DOUBLE(item) : 0.0;
        PyObject* value = PyFloat_FromDouble(x * rho);
        if (value == NULL) {
            Py_DECREF(out);
            return NULL;
        }
        PyList_SET_ITEM(out, i, value);
    }
    return out;
}

static PyMethodDef methods[] = {
    {"floor", (PyCFunction)(void (*)(void))floor_call, METH_FASTCALL | METH_KEYWORDS,
     "floor(l, re, rstar): [x * rstar / re for x in l], the cost of a list call alone"},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module = {PyModuleDef_HEAD_INIT, "list_floor", NULL, 0, methods};

PyMODINIT_FUNC PyInit_list_floor(void) { return PyModule_Create(&module); }
