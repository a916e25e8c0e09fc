// The module object and its initialisation.
//
// quorvine is a single-phase extension module: PyInit_quorvine makes the module
// object once per interpreter, attaches the functions of the function table to
// it, and hands out that same object to every later initialisation (for example
// an import after `del sys.modules["quorvine"]`), with whatever changes callers
// have made to it. The first interpreter to initialise it owns it until that
// interpreter is finalized; any other interpreter's import meanwhile (a
// sub-interpreter) fails with ImportError.
//
// A program that embeds Python may finalize the interpreter (Py_Finalize) and
// start a new one (Py_Initialize) in the same process. Finalizing clears the
// module's namespace (its functions become None) and ends the interpreter
// that made the InternalFault class, so a cleanup run by the finalization
// (Py_AtExit, after the interpreter is gone) forgets both without touching
// them: the module and the class are left to the old interpreter's teardown,
// and the new interpreter's import makes and owns new ones. Nothing else of
// the module belongs to an interpreter (the worker pool never calls it).
#include <atomic>
#include <cstdint>

#include "binding/boundary.hpp"
#include "binding/errors.hpp"
#include "binding/py_ref.hpp"
#include "binding/python.hpp"
#include "lib/function_table.hpp"
#include "numeric/core/fault.hpp"

namespace quorvine::lib {
namespace {

using binding::PyRef;

constexpr const char module_doc[] =
    "Compiled native code for the Python interpreter that computes gravitational-microlensing "
    "magnifications of an extended source star by a single point lens.";

constexpr const char subinterpreter_refusal[] =
    "quorvine is already loaded by another interpreter of this process: compiled modules of "
    "this kind (single-phase initialisation, process-wide state) do not yet support "
    "sub-interpreters";

// The C API version passed to module creation: the PYTHON_API_VERSION that
// every CPython 3 release defines. A mismatch would only make the interpreter
// warn at import.
constexpr int python_api_version = 1013;

// No per-module state, no method table, no slots: the functions are attached
// after creation (register_function).
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "quorvine",     // m_name
    module_doc,     // m_doc
    0,              // m_size
    nullptr,        // m_methods
    nullptr,        // m_slots
    nullptr,        // m_traverse
    nullptr,        // m_clear
    nullptr,        // m_free
};

// Id of the interpreter that owns the module; -1 until the first import.
std::atomic<std::int64_t> owning_interpreter{-1};

// The created module, filled once. Read and written only under the interpreter
// lock. Creating the module can run the garbage collector and with it
// finalizers that let another thread take the lock and initialise meanwhile;
// the first finished module is stored and returned to both, the other is
// dropped. No thread waits while holding the lock.
PyObject* created_module = nullptr;

// Run by Py_FinalizeEx once the interpreter that owned the module is gone (no
// interpreter call may be made here): the next interpreter starts afresh.
void forget_finalized_interpreter() {
    created_module = nullptr;
    binding::forget_internal_fault_class();
    owning_interpreter.store(-1, std::memory_order_seq_cst);
}

// The module's __all__, made empty on first need.
PyRef module_all(PyObject* module) {
    PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
    if (all || !PyErr_ExceptionMatches(PyExc_AttributeError)) return all;
    PyErr_Clear();
    all = PyRef::steal(PyList_New(0));
    if (all && PyObject_SetAttrString(module, "__all__", all.get()) < 0) return {};
    return all;
}

// Makes the function object of one record, bound to the module, and publishes
// it under its __name__, appending that name to __all__.
bool register_function(PyObject* module, PyObject* module_name, PyMethodDef& record) {
    PyRef function = PyRef::steal(PyCMethod_New(&record, module, module_name, nullptr));
    if (!function) return false;
    PyRef name = PyRef::steal(PyObject_GetAttrString(function.get(), "__name__"));
    if (!name) return false;
    if (!PyUnicode_Check(name.get())) raise_fault("__name__ of a module function is not a str");
    PyRef all = module_all(module);
    if (!all) return false;
    if (!PyList_Check(all.get()) || PyList_Append(all.get(), name.get()) < 0) {
        raise_fault("could not append __name__ to __all__: " + binding::take_pending_error_text());
    }
    return PyObject_SetAttr(module, name.get(), function.get()) == 0;
}

// 1. The current interpreter's id; 2. claim ownership or refuse; 3. the created
// module if there is one; 4. create; 5. register the table in order; 6. store.
PyObject* initialise() {
    const std::int64_t interpreter = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (interpreter == -1) return nullptr;

    std::int64_t owner = -1;
    if (!owning_interpreter.compare_exchange_strong(owner, interpreter, std::memory_order_seq_cst) &&
        owner != interpreter) {
        binding::raise_text(PyExc_ImportError, subinterpreter_refusal);
        return nullptr;
    }
    if (created_module != nullptr) return Py_NewRef(created_module);

    PyRef module = PyRef::steal(PyModule_Create2(&module_definition, python_api_version));
    if (!module) return nullptr;
    PyRef module_name = PyRef::steal(PyModule_GetNameObject(module.get()));
    if (!module_name) return nullptr;
    for (PyMethodDef& record : function_table()) {
        if (!register_function(module.get(), module_name.get(), record)) return nullptr;
    }

    if (created_module == nullptr) {
        // Registered once per interpreter: the finalization runs the cleanups
        // registered during the interpreter's life, then forgets them. (Should
        // the process's 32 places be taken, the module stays the first
        // interpreter's, as it was before such a cleanup existed.)
        (void)Py_AtExit(forget_finalized_interpreter);
        created_module = module.release();  // kept for the interpreter's life
    }
    return Py_NewRef(created_module);
}

}  // namespace
}  // namespace quorvine::lib

PyMODINIT_FUNC PyInit_quorvine(void) {
    return quorvine::binding::trap_faults("PyInit_quorvine", [] { return quorvine::lib::initialise(); });
}
