"""One probe call of .ci/cross_aarch64: runs the aarch64 probe under qemu-user
and the x86-64 build of the same probe with the lanes narrowed to the scalar
code, on the same arguments and standard input, and hands the aarch64 run's
output and exit status to the caller. When the two runs differ (exit status,
standard output, standard error) the call fails and a report is written.

  same_bits_aarch64.py NAME X86_PROBE AARCH64_PROBE SYSROOT REPORT_DIR [ARGS...]

The lane probes (lanes_probe, disk_probe) print a line per instruction set the
machine has; the lines of the x86-64 sets (sse2, avx2, avx512) have no aarch64
counterpart and are left out, `chosen` is compared by the set chosen, and their
standard error (the fault reports of every set's batches, the x86-64 sets' too)
is left to the tests. The sign of a NaN is not compared: x86-64 makes a NaN
with the sign bit set ("-nan"), aarch64 without; which NaN an invalid operation
gives is not part of the arithmetic, only that it is a NaN."""
import os
import subprocess
import sys

X86_SETS = ("sse2", "avx2", "avx512")


def comparable(name, args, text, stream):
    text = text.replace("-nan", "nan")
    if name not in ("lanes_probe", "disk_probe"):
        return text
    if stream == "stderr":
        return ""
    if args[:1] == ["chosen"]:
        return text.split()[0] if text.split() else text
    return "".join(line for line in text.splitlines(keepends=True) if line.split(" ", 1)[0] not in X86_SETS)


def main():
    name, x86, arm, sysroot, reports, *args = sys.argv[1:]
    stdin = sys.stdin.buffer.read()
    scalar = dict(os.environ, QUORVINE_LANES="scalar")
    want = subprocess.run([x86, *args], input=stdin, capture_output=True, env=scalar)
    got = subprocess.run(["qemu-aarch64", "-L", sysroot, arm, *args], input=stdin, capture_output=True)
    sys.stdout.buffer.write(got.stdout)
    sys.stderr.buffer.write(got.stderr)
    differences = []
    if got.returncode != want.returncode:
        differences.append(f"exit status: aarch64 {got.returncode}, x86-64 {want.returncode}")
    for stream in ("stdout", "stderr"):
        a = comparable(name, args, getattr(got, stream).decode(errors="replace"), stream)
        b = comparable(name, args, getattr(want, stream).decode(errors="replace"), stream)
        if a != b:
            lines_a, lines_b = a.splitlines(), b.splitlines()
            first = next((i for i, (p, q) in enumerate(zip(lines_a, lines_b)) if p != q),
                         min(len(lines_a), len(lines_b)))
            differences.append(f"{stream}, line {first + 1}: aarch64 {lines_a[first:first + 1]} "
                               f"x86-64 {lines_b[first:first + 1]} ({len(lines_a)} and {len(lines_b)} lines)")
    with open(os.path.join(os.path.dirname(os.path.abspath(reports)), "calls"), "a") as log:
        log.write(f"{name} {' '.join(args)} {len(stdin)} bytes in\n")
    if differences:
        number = len(os.listdir(reports))
        with open(os.path.join(reports, f"{number:04d}-{name}"), "w") as report:
            report.write(f"{name} {' '.join(args)}\n" + "\n".join(differences) + "\n")
        sys.stderr.write(f"{name}: aarch64 and x86-64 scalar differ: {differences}\n")
        return 97
    return got.returncode


if __name__ == "__main__":
    sys.exit(main())
