#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times the comparer against cmp, a plain two-file read and the memcmp limit, run after run,
side by side.

    bench/fcompare_drive.py FCOMPARE MEMCMP_LIMIT RUNS PAIR_NAME FILE1 FILE2 HOW [PAIR_NAME ...]

Each pair is four arguments: a name for the table, the two files (names as the comparer is to
be given them, at most 30 characters) and how it is run:

- "warm": the pair in the page cache. RUNS times, interleaved so that a noisy moment hits all
  alike: the comparer on a pseudo-terminal of its own, timed from the Enter after the second
  name to its exit; `cmp FILE1 FILE2` into a pipe; `cat FILE1 FILE2 > /dev/null`, the time any
  program needs to read both files. Then the memcmp limit (MEMCMP_LIMIT: memcmp of both files
  mapped into memory, on one thread and on eight).
- "cold": the same without the limit, each run after both files are dropped from the page
  cache (posix_fadvise DONTNEED; fincore shows what is left).
- "ahead": a pair that differs in every byte, with every key typed ahead: the comparer gets
  one space per difference right after the Enter, as fast as the terminal takes them, against
  `cmp -l` writing its list to a pseudo-terminal.

It prints the medians and the ratios as a table, then the comparer's peak resident memory."""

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

    def drain_until_exit(self, keys=b""):
        """Reads what is shown and types `keys` as fast as the terminal takes them, until the
        program has ended and its output is read. Returns its peak memory in KiB."""
        os.set_blocking(self.master, False)
        memory = 0
        sampled = 0.0
        while True:
            writing = [self.master] if keys else []
            # Woken often enough to take the peak memory while the program still runs.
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
            if time.perf_counter() - sampled > 0.05:
                memory = max(memory, peak_memory(self.process.pid))
                sampled = time.perf_counter()
            if not readable and self.process.poll() is not None:
                break
        return memory

    def wait(self):
        self.process.wait()
        os.close(self.master)
        return self.process.returncode


def peak_memory(pid):
    # Not the exit's rusage: that counts the driver's own pages from before the exec.
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def time_comparer(binary, file1, file2, keys=b""):
    terminal = Terminal([binary])
    terminal.read_until(ASK_1)
    terminal.send(file1.encode() + b"\r")
    terminal.read_until(ASK_2)
    terminal.send(file2.encode())
    started = time.perf_counter()
    terminal.send(b"\r")
    memory = terminal.drain_until_exit(keys)
    code = terminal.wait()
    elapsed = time.perf_counter() - started
    if code != 0:
        sys.exit(f"fcompare ended with {code}")
    return elapsed, memory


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
        sys.exit(f"{command[0]} ended with {ended.returncode}")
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


def memcmp_limit(binary, file1, file2):
    one_thread, eight_threads, _ = subprocess.run(
        [binary, file1, file2, "8"], capture_output=True, text=True, check=True).stdout.split()
    return float(one_thread), float(eight_threads)


def measure(binary, limit, runs, file1, file2, how):
    times = {"fcompare": [], "cmp": [], "cat": []}
    memory = 0
    before = (lambda: evict(file1, file2)) if how == "cold" else (lambda: None)
    if how == "ahead":
        keys = b" " * min(os.path.getsize(file1), os.path.getsize(file2))
        for _ in range(runs):
            elapsed, rss = time_comparer(binary, file1, file2, keys)
            times["fcompare"].append(elapsed)
            memory = max(memory, rss)
            times["cmp"].append(time_on_terminal(["cmp", "-l", file1, file2]))
        return times, memory, None
    for _ in range(runs):
        before()
        elapsed, rss = time_comparer(binary, file1, file2)
        times["fcompare"].append(elapsed)
        memory = max(memory, rss)
        before()
        # Into a pipe: with its output on /dev/null, cmp may take a short cut.
        times["cmp"].append(time_command(["cmp", file1, file2], (0, 1), subprocess.PIPE))
        before()
        times["cat"].append(time_command(["cat", file1, file2], (0,)))
    if how == "cold":
        evict(file1, file2)
        print(f"  (left in memory after each drop: {resident(file1, file2)})", flush=True)
        return times, memory, None
    return times, memory, memcmp_limit(limit, file1, file2)


def main():
    binary, limit, runs, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    print(f"{'pair':<34}{'fcompare':>11}{'cmp':>11}{'cat a b':>11}{'memcmp 1/8':>16}"
          f"{'fc/cmp':>8}{'fc/cat':>8}{'fc/mc8':>8}", flush=True)
    memory = 0
    for at in range(0, len(pairs), 4):
        name, file1, file2, how = pairs[at:at + 4]
        times, rss, limits = measure(binary, limit, runs, file1, file2, how)
        memory = max(memory, rss)
        median = {key: statistics.median(values) * 1000 for key, values in times.items() if values}
        fc = median["fcompare"]
        cat = f"{median['cat']:>8.1f} ms" if "cat" in median else f"{'':>11}"
        cat_ratio = f"{fc / median['cat']:>7.2f}x" if "cat" in median else f"{'':>8}"
        limit_cells = f"{limits[0]:>8.1f}/{limits[1]:.1f} ms" if limits else ""
        limit_ratio = f"{fc / limits[1]:>7.2f}x" if limits else ""
        print(f"{name:<34}{fc:>8.1f} ms{median['cmp']:>8.1f} ms{cat}{limit_cells:>16}"
              f"{fc / median['cmp']:>7.2f}x{cat_ratio}{limit_ratio}", flush=True)
    print(f"fcompare peak resident memory: {memory / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
