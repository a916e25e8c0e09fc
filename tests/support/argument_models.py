"""Objects that arrive in place of numbers and lists, each exercising one path of
the argument conversions. An exception given to a model may be an instance (the
very object is raised at every use, so that a test can check it arrives
unchanged: `model.raised`) or a callable that makes a new one at each use (for
the tests that repeat a call many times: re-raising one object would lengthen
its traceback every time)."""


def _exception(error):
    return error if isinstance(error, BaseException) else error()


class FloatLike:
    """Has __float__ only; it returns `value` (possibly not a float)."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value

    def __repr__(self):
        return f"FloatLike({self.value!r})"


class IndexOnly:
    """Has __index__ only (no __float__)."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value

    def __repr__(self):
        return f"IndexOnly({self.value!r})"


class FloatSubclass(float):
    """A float subclass: its float value is used, its __float__ is never called."""

    def __float__(self):
        return 99.0

    def __repr__(self):
        return f"FloatSubclass({float.__repr__(self)})"


class TypeErrorSubclass(TypeError):
    pass


class StrSubclass(str):
    pass


class _Raises:
    def __init__(self, error, cause=None):
        self.raised, self.cause = error, cause

    def _raise(self):
        error = _exception(self.raised)
        if self.cause is not None:
            raise error from self.cause
        raise error

    def __repr__(self):
        return f"{type(self).__name__}({self.raised!r}, cause={self.cause!r})"


class Raiser(_Raises):
    """__float__ raises `error`, chained to `cause` if given."""

    def __float__(self):
        self._raise()


class IndexRaiser(_Raises):
    """__index__ raises `error`, chained to `cause` if given."""

    def __index__(self):
        self._raise()


class Sequence:
    """A sequence (it has __getitem__) whose __len__ says `length` (an int,
    possibly a lie, or an exception to raise; by default the true length),
    whose __iter__ raises `iter_error` if given, and whose iteration otherwise
    yields `items` and then raises `error` if given."""

    def __init__(self, items, length=None, error=None, iter_error=None):
        self.items = list(items)
        self.length = len(self.items) if length is None else length
        self.error, self.iter_error = error, iter_error
        self.raised = error if error is not None else iter_error

    def __len__(self):
        if isinstance(self.length, BaseException):
            raise self.length
        return self.length

    def __getitem__(self, index):
        return self.items[index]

    def __iter__(self):
        if self.iter_error is not None:
            raise _exception(self.iter_error)
        return self._generate()

    def _generate(self):
        yield from self.items
        if self.error is not None:
            raise _exception(self.error)

    def __repr__(self):
        return f"Sequence({self.items!r}, length={self.length!r}, error={self.error!r})"


class GetItemOnly:
    """The old sequence protocol: iteration by __getitem__ until IndexError."""

    def __init__(self, items):
        self.items = list(items)

    def __getitem__(self, index):
        return self.items[index]


class NonIteratorIter(Sequence):
    """__iter__ returns something that is not an iterator."""

    def __iter__(self):
        return 42


class LenOnly:
    """Has a length and nothing to read the elements by."""

    def __len__(self):
        return 2


class Generator:
    """A generator over `items`, made afresh by make(), with a readable repr."""

    def __init__(self, items):
        self.items = items

    def make(self):
        return (x for x in self.items)

    def __repr__(self):
        return f"Generator({self.items!r})"
