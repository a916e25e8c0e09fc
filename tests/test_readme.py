"""What the README and docs/errors.md state, checked against the code: the
README's examples run and print what it shows (the fit of an event, the
quorvine_events and compiled-function examples), its Quick start is two
commands, the last of which .ci/run runs, the scripts it names exist; the
table of zero, negative and non-finite parameters in docs/errors.md, and
InternalFault in a multiprocessing pool (the worker dies unless the task is
guarded; the fault cannot be pickled)."""
import contextlib
import importlib.util
import io
import math
import multiprocessing
import pickle
import re
from pathlib import Path

import pytest

import quorvine

TOP = Path(__file__).resolve().parents[1]
README = (TOP / "README.md").read_text()
_spec = importlib.util.spec_from_file_location("parameter_behaviour", TOP / "benchmarks" / "parameter_behaviour.py")
parameter_behaviour = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(parameter_behaviour)


def section(title):
    """The README's text under the heading '## title', up to the next one."""
    start = README.index(f"\n## {title}\n")
    end = README.find("\n## ", start + 1)
    return README[start:end if end >= 0 else None]


def blocks(text, language):
    """The fenced blocks of text whose fence names language ("" for none)."""
    found, current, info = [], None, None
    for line in text.splitlines(keepends=True):
        if line.startswith("```"):
            if current is None:
                current, info = [], line[3:].strip()
            else:
                if info == language:
                    found.append("".join(current))
                current = None
        elif current is not None:
            current.append(line)
    return found


def test_quick_start_is_two_commands_and_ci_runs_the_second():
    (commands,) = blocks(section("Quick start"), "sh")
    first, second = commands.splitlines()
    assert first == 'python3 -m pip install ".[examples]" && python3 examples/fit_event.py'
    assert second == 'python3 -m pip install ".[test]" && python3 -m pytest'
    assert "{ " + second + "; }" in (TOP / ".ci" / "run").read_text()


def test_scripts_named_exist():
    named = set(re.findall(r"\b((?:examples|benchmarks)/\w+\.py)", README))
    assert {"examples/fit_event.py", "examples/survey.py", "benchmarks/bench_events.py"} <= named
    assert [p for p in sorted(named) if not (TOP / p).is_file()] == []


def test_fit_example_prints_what_the_readme_shows():
    pytest.importorskip("scipy")
    text = section("Fit an event")
    code, = blocks(text, "python")
    shown, = blocks(text, "")
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(code, "README: Fit an event", "exec"), {})
    assert out.getvalue() == shown


def examples(title):
    """(expression, comment) of each line of the section's Python block that a
    '# ...' line of its own follows."""
    (code,) = blocks(section(title), "python")
    lines = code.splitlines()
    return [(line.split("  #")[0].strip(), lines[i + 1].split("  #")[0].strip()[2:])
            for i, line in enumerate(lines[:-1]) if lines[i + 1].startswith("# ")]


@pytest.mark.parametrize("expression, shown", examples("`quorvine_events`"))
def test_companion_examples(expression, shown):
    import numpy as np
    import quorvine_events as qe
    assert repr(eval(expression, {"qe": qe, "np": np})) == shown


def digits_agree(value, shown):
    """Each number shown as '20.0249...' is a prefix of the value's repr."""
    if isinstance(value, list):
        return all(digits_agree(v, s) for v, s in zip(value, split_list(shown))) and len(value) == len(split_list(shown))
    return repr(value).startswith(shown.removesuffix("..."))


def split_list(text):
    inner, depth, items, current = text.strip()[1:-1], 0, [], ""
    for ch in inner:
        depth += ch == "["
        depth -= ch == "]"
        if ch == "," and depth == 0:
            items.append(current.strip())
            current = ""
        else:
            current += ch
    return items + [current.strip()]


@pytest.mark.parametrize("expression, shown", examples("The compiled functions"))
def test_compiled_function_examples(expression, shown):
    assert digits_agree(eval(expression, {"q": quorvine}), shown), (expression, shown)


def test_parameter_table_in_the_docs_is_what_the_functions_do():
    doc = (TOP / "docs" / "errors.md").read_text()
    table = parameter_behaviour.markdown()
    assert table in doc, "docs/errors.md's parameter table differs from: python3 benchmarks/parameter_behaviour.py\n" + table


@pytest.mark.parametrize("row, column, cell", [
    # The cases docs/errors.md spells out in words.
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
    """The guard shown in docs/errors.md."""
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
