"""Builds and imports list_floor.c (the cost of a list call alone) with the
system's C compiler, in a temporary directory; None where no compiler works."""
import importlib.util
import os
import subprocess
import sysconfig
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def load():
    """The module list_floor, or None (no C compiler, no Python headers)."""
    out_dir = tempfile.mkdtemp(prefix="list_floor_")
    target = os.path.join(out_dir, "list_floor" + sysconfig.get_config_var("EXT_SUFFIX"))
    compiler = os.environ.get("CC", "cc")
    command = [compiler, "-O2", "-shared", "-fPIC", "-I", sysconfig.get_paths()["include"],
               os.path.join(HERE, "list_floor.c"), "-o", target]
    try:
        subprocess.run(command, check=True, capture_output=True)
    except (OSError, subprocess.CalledProcessError):
        return None
    found = importlib.util.spec_from_file_location("list_floor", target)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module
