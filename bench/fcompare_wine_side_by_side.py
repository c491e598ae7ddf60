#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times fcompare.exe under Wine beside the Linux build on the same files, run after run, at each
processor count, with the peak memory of both.

    bench/fcompare_wine_side_by_side.py [LINUX_BUILD [WINDOWS_BUILD [RUNS [SIZE_MIB [CPUS]]]]]
        (defaults: build/release, build/windows, 5 runs, 1024 MiB, "1 4")

The pairs, written under $TMPDIR or /var/tmp and deleted at the end: an identical SIZE_MIB pair,
warm in the page cache; a 64 KiB pair that differs in every byte, its 65,536 differences answered
by spaces typed ahead. Both builds run on a pseudo-terminal of their own, timed from the Enter
after the second name to the exit, pinned to the same processors; the Windows build's time is
Wine's too: its console draws what the program writes, and its server carries every call to the
console. The peak memory is each program's own process (/usr/bin/time), and for Wine, beside it,
the most its server has held (VmHWM), read after each row: its console is a process of its own,
left out.
The Wine prefix is made afresh in a folder of the run's own; nothing is written to ~/.wine."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "snake"))
from fcompare_drive import time_comparer  # noqa: E402
from wine_prefix import make_prefix, wine_env  # noqa: E402


def write_pairs(folder, size_mib):
    with open(os.path.join(folder, "a"), "wb") as out:
        for _ in range(size_mib):
            out.write(os.urandom(1 << 20))
    shutil.copyfile(os.path.join(folder, "a"), os.path.join(folder, "b"))
    first = os.urandom(1 << 16)
    with open(os.path.join(folder, "d1"), "wb") as out:
        out.write(first)
    with open(os.path.join(folder, "d2"), "wb") as out:
        out.write(bytes(byte ^ 0xFF for byte in first))


def server_peak_kib(env):
    """The most the prefix's Wine server has held, from its status."""
    found = subprocess.run(["pgrep", "-x", "wineserver64"], capture_output=True, text=True).stdout
    for pid in found.split():
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if f"WINEPREFIX={env['WINEPREFIX']}".encode() not in environ.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            continue
    return 0


def main():
    root = os.path.join(HERE, "..")
    builds = [os.path.abspath(sys.argv[at] if len(sys.argv) > at else os.path.join(root, build))
              for at, build in ((1, "build/release"), (2, "build/windows"))]
    linux = os.path.join(builds[0], "bin", "fcompare")
    windows = os.path.join(builds[1], "bin", "fcompare.exe")
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    size_mib = int(sys.argv[4]) if len(sys.argv) > 4 else 1024
    cpu_counts = [int(count) for count in (sys.argv[5] if len(sys.argv) > 5 else "1 4").split()]
    folder = tempfile.mkdtemp(prefix="fcompare-wine-bench.", dir=os.environ.get("TMPDIR", "/var/tmp"))
    try:
        prefix = os.path.join(folder, "prefix")
        make_prefix(prefix)
        env = wine_env(prefix)
        os.environ.update(env)
        write_pairs(folder, size_mib)
        os.chdir(folder)
        # Wine gives a program a console on the terminal only where its standard input and
        # error are the terminal; the driver's are not.
        programs = {"linux": [linux],
                    "wine": ["/bin/sh", "-c", 'exec "$@" < /dev/tty 2> /dev/tty', "sh",
                             shutil.which("wine"), windows]}
        # A first run of each, not counted: Wine loads its DLLs, both fill the page cache.
        for program in programs.values():
            time_comparer(program, max(cpu_counts), "a", "b", raw_first=True)
        print(f"{'pair':<34}{'cpus':>5}{'linux ms':>10}{'wine ms':>10}{'wine/linux':>11}"
              f"{'linux MiB':>10}{'wine MiB':>10}{'server MiB':>11}", flush=True)
        for name, file1, file2, keys in ((f"identical {size_mib} MiB, warm", "a", "b", b""),
                                         ("64 KiB, every byte, keys ahead", "d1", "d2",
                                          b" " * (1 << 16))):
            for cpus in cpu_counts:
                times = {program: [] for program in programs}
                peaks = {program: 0 for program in programs}
                for _ in range(runs):
                    # Interleaved, so that a noisy moment hits both alike.
                    for program, command in programs.items():
                        elapsed, kib = time_comparer(command, cpus, file1, file2, keys,
                                                     raw_first=True)
                        times[program].append(elapsed)
                        peaks[program] = max(peaks[program], kib)
                linux_ms = statistics.median(times["linux"]) * 1000
                wine_ms = statistics.median(times["wine"]) * 1000
                print(f"{name:<34}{cpus:>5}{linux_ms:>10.1f}{wine_ms:>10.1f}"
                      f"{wine_ms / linux_ms:>11.2f}{peaks['linux'] / 1024:>10.1f}"
                      f"{peaks['wine'] / 1024:>10.1f}{server_peak_kib(env) / 1024:>11.1f}",
                      flush=True)
    finally:
        subprocess.run(["wineserver", "-k"], env=wine_env(os.path.join(folder, "prefix")),
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
