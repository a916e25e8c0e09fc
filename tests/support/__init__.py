"""Helpers shared by the tests, one home for each:

- functions.py         the eight functions and their parameters (one table);
- faults.py            asserting that a call ends in InternalFault, and
                       silencing the fault reports written to fd 2;
- child.py             running code in a fresh interpreter that imports the
                       module under test;
- argument_models.py   objects that arrive in place of numbers and lists
                       (FloatLike, IndexOnly, Raiser, sequence doubles, ...);
- native.py            building and finding the native test probes;
- references.py        the committed 40-digit reference tables (tests/data);
- kernel_reference.py, ring_reference.py, elliptic_reference.py
                       the reference functions in mpmath that make those
                       tables (tests/data/make_references.py) and check the
                       kernels directly;
- argument_texts.py    the texts of the binding's argument errors.
"""
