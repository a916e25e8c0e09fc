"""What the README states about behaviour, checked against the functions: the
table of zero, negative and non-finite parameters, and InternalFault in a
multiprocessing pool (the worker dies unless the task is guarded; the fault
cannot be pickled)."""
import importlib.util
import math
import multiprocessing
import pickle
from pathlib import Path

import pytest

import quorvine

TOP = Path(__file__).resolve().parents[1]
_spec = importlib.util.spec_from_file_location("parameter_behaviour", TOP / "benchmarks" / "parameter_behaviour.py")
parameter_behaviour = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(parameter_behaviour)


def test_parameter_table_in_readme_is_what_the_functions_do():
    readme = (TOP / "README.md").read_text()
    table = parameter_behaviour.markdown()
    assert table in readme, "README's parameter table differs from: python3 benchmarks/parameter_behaviour.py\n" + table


@pytest.mark.parametrize("row, column, cell", [
    # The cases the README spells out in words.
    ("`rstar` = 0", 0, "NaN"), ("`rstar` = 0", 2, "InternalFault"), ("`rstar` = 0", 3, "InternalFault"),
    ("`re` = 0", 0, "InternalFault"), ("`re` = 0", 2, "1.0 (no magnification)"), ("`re` = 0", 3, "1.0 (no magnification)"),
    ("`re` < 0", 0, "negated"), ("`re` < 0", 3, "same as for the positive value"),
])
def test_parameter_table_cells(row, column, cell):
    table = parameter_behaviour.table()
    assert list(table[row].values())[column] == cell


def unguarded(rstar):
    return quorvine.witt_mao_magnification([0.5, 2.0], 1.0, rstar)


def guarded(rstar):
    """The guard shown in the README."""
    try:
        return unguarded(rstar)
    except Exception:
        raise
    except BaseException as e:
        if type(e).__name__ != "InternalFault":
            raise
        text = str(e)
    raise RuntimeError(f"InternalFault: {text}")


def test_internal_fault_cannot_be_pickled(capfd):
    with pytest.raises(BaseException) as info:
        unguarded(math.nan)
    assert type(info.value).__name__ == "InternalFault"
    with pytest.raises(pickle.PicklingError):
        pickle.dumps(info.value)


def test_pool_task_guarded_against_internal_fault(capfd):
    context = multiprocessing.get_context("fork")
    with context.Pool(2) as pool:
        with pytest.raises(RuntimeError) as info:
            pool.map(guarded, [0.1, math.nan, 0.2])
        assert str(info.value).startswith("InternalFault: ellipe: m = nan is outside the working range")
        # The pool is still whole: the next map works.
        assert pool.map(guarded, [0.1]) == [unguarded(0.1)]


def test_pool_worker_dies_on_an_unguarded_internal_fault(capfd):
    context = multiprocessing.get_context("fork")
    with context.Pool(1) as pool:
        pids = {p.pid for p in pool._pool}
        pending = pool.map_async(unguarded, [math.nan])
        pending.wait(5)
        # The worker process ended (the pool started another) and no result came.
        assert not pending.ready()
        assert {p.pid for p in pool._pool} != pids
        pool.terminate()
