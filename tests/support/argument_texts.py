"""The texts of the binding's argument errors, written once for every test that
checks them (tests/test_arguments.py case by case, tests/test_properties.py
through its model of the matching and conversions). They are the interpreter's
own texts for calls of Python functions, and the refusal of a string where a
list of floats is expected."""

# A str (or bytes) given for a list of floats: refused, not read as a sequence.
STRING_REFUSAL = "Unable to extract string into vector"


def named(parameter, text):
    """A conversion's TypeError, named after the argument it refused."""
    return f"argument '{parameter}': {text}"


def missing(name, parameters):
    """The call of function `name` lacks these parameters (in order)."""
    quoted = [f"'{p}'" for p in parameters]
    if len(quoted) == 1:
        names = quoted[0]
    elif len(quoted) == 2:
        names = " and ".join(quoted)
    else:
        names = ", ".join(quoted[:-1]) + ", and " + quoted[-1]
    plural = "" if len(parameters) == 1 else "s"
    return f"{name}() missing {len(parameters)} required positional argument{plural}: {names}"


def too_many_positional(name, accepted, given):
    return f"{name}() takes {accepted} positional arguments but {given} were given"


def unexpected_keyword(name, keyword):
    return f"{name}() got an unexpected keyword argument '{keyword}'"


def multiple_values(name, keyword):
    return f"{name}() got multiple values for argument '{keyword}'"
