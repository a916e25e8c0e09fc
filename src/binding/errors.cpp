#include "binding/errors.hpp"

#include "binding/py_ref.hpp"

namespace quorvine::binding {
namespace {

constexpr const char internal_fault_doc[] =
    "Raised when the native code called from Python hits an internal fault: a\n"
    "failed internal check, a parameter outside the working range of a numerical\n"
    "facility, or a failed interpreter call while building a result.\n"
    "\n"
    "Like SystemExit, it derives directly from BaseException rather than from\n"
    "Exception, so that a generic `except Exception` does not swallow it: it\n"
    "typically propagates through the whole stack and makes the interpreter exit.";

}  // namespace

void raise_text(PyObject* cls, PyObject* text) noexcept {
    if (text == nullptr) {
        ensure_error_set();
        return;
    }
    PyRef instance = PyRef::steal(PyObject_CallOneArg(cls, text));
    if (!instance) {
        ensure_error_set();
        return;
    }
    // Setting the instance itself (its own class as the type) raises exactly the
    // object made above; the interpreter links the exception being handled, if
    // any, as its __context__, as a `raise` statement would.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.get())), instance.get());
}

void raise_text(PyObject* cls, const char* utf8_text) noexcept {
    PyRef text = PyRef::steal(PyUnicode_FromString(utf8_text));
    raise_text(cls, text.get());
}

namespace {
// The class made for the running interpreter. Read and written only with the
// interpreter lock held.
PyObject* fault_class = nullptr;
}  // namespace

PyObject* internal_fault_class() noexcept {
    // Making the class can run the cyclic garbage collector, and with it
    // finalizers that may let another thread take the lock and get here too;
    // whichever class is stored first is the one kept, and a second one made
    // meanwhile is dropped unseen. No thread ever blocks here while holding the
    // lock.
    if (fault_class != nullptr) return fault_class;
    PyObject* made = PyErr_NewExceptionWithDoc("quorvine_runtime.InternalFault", internal_fault_doc,
                                               PyExc_BaseException, nullptr);
    if (made == nullptr) return nullptr;
    if (fault_class == nullptr) {
        fault_class = made;  // kept for the life of the interpreter
    } else {
        Py_DECREF(made);
    }
    return fault_class;
}

void forget_internal_fault_class() noexcept { fault_class = nullptr; }

void raise_internal_fault(const char* text) noexcept {
    PyObject* cls = internal_fault_class();
    if (cls == nullptr) return;  // the failure to make the class is pending
    raise_text(cls, text);
}

void raise_kernel_error(const KernelError& error) noexcept {
    raise_text(PyExc_RuntimeError,
               error.message != nullptr ? error.message : "kernel error without a message text");
}

void ensure_error_set() noexcept {
    if (PyErr_Occurred() == nullptr) {
        raise_text(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
}

std::string take_pending_error_text() {
    PyObject *raw_type = nullptr, *raw_value = nullptr, *raw_traceback = nullptr;
    PyErr_Fetch(&raw_type, &raw_value, &raw_traceback);
    PyErr_NormalizeException(&raw_type, &raw_value, &raw_traceback);
    PyRef type = PyRef::steal(raw_type), value = PyRef::steal(raw_value);
    PyRef traceback = PyRef::steal(raw_traceback);
    if (!type) return {};

    std::string text = PyType_Check(type.get())
                           ? reinterpret_cast<PyTypeObject*>(type.get())->tp_name
                           : "<unknown exception>";
    PyRef message = PyRef::steal(value ? PyObject_Str(value.get()) : nullptr);
    const char* utf8 = message ? PyUnicode_AsUTF8(message.get()) : nullptr;
    if (utf8 != nullptr && *utf8 != '\0') text.append(": ").append(utf8);
    PyErr_Clear();  // a failure to describe the error is not itself reported
    return text;
}

}  // namespace quorvine::binding
