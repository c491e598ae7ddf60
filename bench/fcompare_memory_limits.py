#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times the comparer and cmp on a cold identical pair inside memory cgroups of a few sizes,
run after run, side by side, and counts what each read from the device.

    bench/fcompare_memory_limits.py FCOMPARE RUNS FILE1 FILE2 LIMIT_MIB [LIMIT_MIB ...]

A LIMIT_MIB of 0 is no limit. Each run drops both files from the page cache (posix_fadvise
DONTNEED), then starts the program in a fresh memory cgroup under this process's own (the
second version's memory.max where the system has it, else the first's
memory.limit_in_bytes); the comparer on a pseudo-terminal of its own, timed from the Enter
after the second name to its exit, cmp into a pipe. The bytes read from the device are the
read_bytes of /proc/PID/io, taken as the program has ended, before it is reaped. Prints
medians, their ratio, and the bytes read against the pair's size."""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fcompare_drive import ASK_1, ASK_2, evict, take_terminal  # noqa: E402

MIB = 1 << 20


def own_cgroup():
    """The folder of this process's memory cgroup and the name of its limit file."""
    with open("/proc/self/cgroup") as groups:
        lines = [line.rstrip("\n").split(":", 2) for line in groups]
    for _, controllers, path in lines:
        if "memory" in controllers.split(","):
            return "/sys/fs/cgroup/memory" + path, "memory.limit_in_bytes"
    for _, controllers, path in lines:
        if controllers == "":
            return "/sys/fs/cgroup" + path, "memory.max"
    sys.exit("no memory cgroup")


class Cgroup:
    def __init__(self, limit_mib):
        parent, self.limit_file = own_cgroup()
        self.path = os.path.join(parent, f"fcompare-bench-{os.getpid()}-{limit_mib}")
        os.mkdir(self.path)
        if limit_mib:
            with open(os.path.join(self.path, self.limit_file), "w") as limit:
                limit.write(str(limit_mib * MIB))

    def enter(self):
        with open(os.path.join(self.path, "cgroup.procs"), "w") as procs:
            procs.write(str(os.getpid()))

    def remove(self):
        # Emptied of its pages first, so that the folder can go.
        os.rmdir(self.path)


def ended_read_bytes(process):
    """Waits for the end without reaping, so that the process's counts can still be read."""
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    with open(f"/proc/{process.pid}/io") as io:
        counts = dict(line.split(": ") for line in io.read().splitlines())
    process.wait()
    return int(counts["read_bytes"])


def run_comparer(binary, cgroup, file1, file2):
    master, slave = os.openpty()

    def in_child():
        take_terminal(slave)()
        cgroup.enter()

    process = subprocess.Popen([binary], env=dict(os.environ, LC_ALL="C.UTF-8"),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               start_new_session=True, pass_fds=(slave,), preexec_fn=in_child)
    os.close(slave)
    seen = b""
    for prompt, name in ((ASK_1, file1), (ASK_2, file2)):
        while prompt not in seen:
            seen += os.read(master, 65536)
        os.write(master, name.encode() + (b"\r" if prompt == ASK_1 else b""))
    started = time.perf_counter()
    os.write(master, b"\r")
    # The terminal is read on, so that the program never waits for it.
    try:
        while os.read(master, 65536):
            pass
    except OSError:  # EIO: the program has closed its end
        pass
    read = ended_read_bytes(process)
    elapsed = time.perf_counter() - started
    os.close(master)
    if process.returncode != 0:
        sys.exit(f"fcompare ended with {process.returncode}")
    return elapsed, read


def run_cmp(cgroup, file1, file2):
    started = time.perf_counter()
    process = subprocess.Popen(["cmp", file1, file2], stdout=subprocess.PIPE,
                               preexec_fn=cgroup.enter)
    read = ended_read_bytes(process)
    elapsed = time.perf_counter() - started
    if process.returncode not in (0, 1):
        sys.exit(f"cmp ended with {process.returncode}")
    return elapsed, read


def main():
    binary, runs, file1, file2 = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    limits = [int(limit) for limit in sys.argv[5:]]
    size = os.path.getsize(file1) + os.path.getsize(file2)
    print(f"{'memory':>8}{'fcompare':>11}{'cmp':>10}{'fc/cmp':>8}{'fc read':>10}{'cmp read':>10}"
          "   (read: bytes from the device / bytes of both files)", flush=True)
    for limit in limits:
        results = {"fcompare": [], "cmp": []}
        for _ in range(runs):
            for name in ("fcompare", "cmp"):
                cgroup = Cgroup(limit)
                evict(file1, file2)
                if name == "fcompare":
                    results[name].append(run_comparer(binary, cgroup, file1, file2))
                else:
                    results[name].append(run_cmp(cgroup, file1, file2))
                evict(file1, file2)
                cgroup.remove()
        median = {name: statistics.median(t for t, _ in runs) for name, runs in results.items()}
        read = {name: statistics.median(r for _, r in runs) / size
                for name, runs in results.items()}
        shown = f"{limit} MiB" if limit else "none"
        print(f"{shown:>8}{median['fcompare']:>10.2f}s{median['cmp']:>9.2f}s"
              f"{median['fcompare'] / median['cmp']:>8.2f}{read['fcompare']:>9.2f}x"
              f"{read['cmp']:>9.2f}x", flush=True)


if __name__ == "__main__":
    main()
