#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times the comparer against the plain loop, a two-file read and cmp, run after run, side by
side, at each processor count.

    bench/fcompare_drive.py FCOMPARE LOOP RUNS CPUS PAIR_NAME FILE1 FILE2 HOW [PAIR_NAME ...]

CPUS is a list such as "1 2 4 8": every program is pinned to that many processors with taskset
(the last ones this driver may use), and the plain loop (LOOP: threads claim 1 MiB pieces, each
preads 128 KiB steps of both files into two reused buffers and memcmps them) runs that many
threads. Each pair is four arguments: a name for the table, the two files (names as the comparer
is to be given them, at most 30 characters) and how it is run:

- "warm": the pair in the page cache. RUNS times, interleaved so that a noisy moment hits all
  alike: the comparer on a pseudo-terminal of its own, timed from the Enter after the second
  name to its exit; the loop; `cat FILE1 FILE2 > /dev/null`, the time any program needs to read
  both files; `cmp FILE1 FILE2` into a pipe.
- "cold": the same, each run after both files are dropped from the page cache (posix_fadvise
  DONTNEED; fincore shows what is left).
- "ahead": a pair that differs in every byte, with every key typed ahead: the comparer gets
  one space per difference right after the Enter, as fast as the terminal takes them, against
  `cmp -l` writing its list to a pseudo-terminal.
- "alone": the comparer only, for pairs too large for the others (terabytes of holes).

It prints the medians and the ratios as a table, with the peak resident memory of the comparer
and of the loop (their own, from /usr/bin/time)."""

import fcntl
import os
import select
import statistics
import subprocess
import sys
import termios
import time

ASK_1 = "ВВЕДИТЕ ИМЯ 1 ФАЙЛА :".encode()
ASK_2 = "ВВЕДИТЕ ИМЯ 2 ФАЙЛА :".encode()


def take_terminal(slave):
    def in_child():
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    return in_child


class Terminal:
    """A pseudo-terminal that is the controlling terminal of `command`, with its standard
    output on it too when `output_here`."""

    def __init__(self, command, output_here=False):
        self.master, slave = os.openpty()
        env = dict(os.environ, LC_ALL="C.UTF-8")
        self.process = subprocess.Popen(
            command, env=env, stdin=subprocess.DEVNULL,
            stdout=slave if output_here else subprocess.DEVNULL, start_new_session=True,
            pass_fds=(slave,), preexec_fn=take_terminal(slave))
        os.close(slave)
        self.seen = b""

    def read_until(self, wanted):
        while wanted not in self.seen:
            self.seen += os.read(self.master, 65536)

    def send(self, text):
        os.write(self.master, text)

    def wait_for_raw_mode(self):
        """Waits until the terminal is out of its line discipline's mode, as the program sets
        it: Wine's console sets it only once it reads, after its first text is out, and keys
        typed before would lose their carriage returns to it."""
        while termios.tcgetattr(self.master)[3] & termios.ICANON:
            select.select([], [], [], 0.001)

    def drain_until_exit(self, keys=b""):
        """Reads what is shown and types `keys` as fast as the terminal takes them, until the
        program has ended and its output is read."""
        os.set_blocking(self.master, False)
        while True:
            writing = [self.master] if keys else []
            readable, writable, _ = select.select([self.master], writing, [], 0.02)
            if writable:
                try:
                    keys = keys[os.write(self.master, keys[:4096]):]
                except BlockingIOError:
                    pass
            if readable:
                try:
                    if not os.read(self.master, 65536):
                        break
                except OSError:  # EIO: every slave end is closed
                    break
            if not readable and self.process.poll() is not None:
                break

    def wait(self):
        self.process.wait()
        os.close(self.master)
        return self.process.returncode


def measured(command, cpus):
    """`command` pinned to `cpus` processors, under /usr/bin/time for its own peak memory; and
    the file where that goes."""
    # The last ones: the first are where other work is most often pinned.
    usable = sorted(os.sched_getaffinity(0))[-cpus:]
    memory = f"/tmp/fcompare-drive-memory.{os.getpid()}"
    return (["/usr/bin/time", "-f", "%M", "-o", memory, "taskset", "-c",
             ",".join(map(str, usable))] + command, memory)


def peak_kib(memory):
    with open(memory) as reported:
        kib = int(reported.read().split()[-1])
    os.remove(memory)
    return kib


def time_comparer(program, cpus, file1, file2, keys=b"", raw_first=False):
    """The comparer's time from the Enter after the second name to its exit, and its peak
    memory; `program` is its command line (a list). With `raw_first`, the name is typed only
    once the terminal is in raw mode."""
    command, memory = measured(program, cpus)
    terminal = Terminal(command)
    terminal.read_until(ASK_1)
    if raw_first:
        terminal.wait_for_raw_mode()
    terminal.send(file1.encode() + b"\r")
    terminal.read_until(ASK_2)
    terminal.send(file2.encode())
    started = time.perf_counter()
    terminal.send(b"\r")
    terminal.drain_until_exit(keys)
    code = terminal.wait()
    elapsed = time.perf_counter() - started
    if code != 0:
        sys.exit(f"fcompare ended with {code}")
    return elapsed, peak_kib(memory)


def time_on_terminal(command):
    started = time.perf_counter()
    terminal = Terminal(command, output_here=True)
    terminal.drain_until_exit()
    terminal.wait()
    return time.perf_counter() - started


def time_command(command, expected_codes, stdout=subprocess.DEVNULL):
    started = time.perf_counter()
    ended = subprocess.run(command, stdout=stdout)
    elapsed = time.perf_counter() - started
    if ended.returncode not in expected_codes:
        sys.exit(f"{command[-3]} ended with {ended.returncode}")
    return elapsed


def evict(*files):
    for name in files:
        fd = os.open(name, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)


def resident(*files):
    """What fincore says is still in memory of the files, in its own words."""
    shown = subprocess.run(["fincore", "--noheadings", "--output", "RES", *files],
                           capture_output=True, text=True).stdout.split()
    return "+".join(shown)


def measure(binary, loop, runs, cpus, file1, file2, how):
    times = {"fcompare": [], "loop": [], "cat": [], "cmp": []}
    memory = {"fcompare": 0, "loop": 0}
    before = (lambda: evict(file1, file2)) if how == "cold" else (lambda: None)
    for _ in range(runs):
        before()
        keys = b" " * min(os.path.getsize(file1), os.path.getsize(file2)) if how == "ahead" else b""
        elapsed, kib = time_comparer([binary], cpus, file1, file2, keys)
        times["fcompare"].append(elapsed)
        memory["fcompare"] = max(memory["fcompare"], kib)
        if how == "alone":
            continue
        if how == "ahead":
            times["cmp"].append(time_on_terminal(measured(["cmp", "-l", file1, file2], cpus)[0]))
            continue
        before()
        command, used = measured([loop, file1, file2, str(cpus)], cpus)
        times["loop"].append(time_command(command, (0, 1)))
        memory["loop"] = max(memory["loop"], peak_kib(used))
        before()
        times["cat"].append(time_command(measured(["cat", file1, file2], cpus)[0], (0,)))
        before()
        # Into a pipe: with its output on /dev/null, cmp may take a short cut.
        times["cmp"].append(time_command(measured(["cmp", file1, file2], cpus)[0], (0, 1),
                                         subprocess.PIPE))
    if how == "cold":
        evict(file1, file2)
        print(f"  (left in memory after each drop: {resident(file1, file2)})", flush=True)
    return times, memory


def cell(value, unit):
    return f"{value:>8.1f}{unit}" if value is not None else f"{'':>{8 + len(unit)}}"


def main():
    binary, loop, runs, cpu_counts = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    pairs = sys.argv[5:]
    print(f"{'pair':<32}{'cpus':>5}{'fcompare':>11}{'loop':>11}{'cat a b':>11}{'cmp':>11}"
          f"{'fc/loop':>9}{'fc/cat':>8}{'fc/cmp':>8}{'fc MiB':>8}{'loop MiB':>9}", flush=True)
    for at in range(0, len(pairs), 4):
        name, file1, file2, how = pairs[at:at + 4]
        for cpus in map(int, cpu_counts.split()):
            times, memory = measure(binary, loop, runs, cpus, file1, file2, how)
            median = {key: statistics.median(values) * 1000 if values else None
                      for key, values in times.items()}
            fc = median["fcompare"]

            def ratio(key):
                return f"{fc / median[key]:>7.2f}x" if median[key] else f"{'':>8}"
            loop_memory = f"{memory['loop'] / 1024:>9.1f}" if memory["loop"] else f"{'':>9}"
            print(f"{name:<32}{cpus:>5}{cell(fc, ' ms')}{cell(median['loop'], ' ms')}"
                  f"{cell(median['cat'], ' ms')}{cell(median['cmp'], ' ms')} {ratio('loop')}"
                  f"{ratio('cat')}{ratio('cmp')}{memory['fcompare'] / 1024:>8.1f}{loop_memory}",
                  flush=True)


if __name__ == "__main__":
    main()
