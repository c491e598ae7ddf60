#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times the comparer against cmp and a plain two-file read, run after run, side by side.

    bench/fcompare_drive.py FCOMPARE RUNS PAIR_NAME FILE1 FILE2 DIFFERENCES [PAIR_NAME ...]

For each pair (four arguments: a name for the table, the two files and the number of
differences they hold) it runs, RUNS times and interleaved so that a noisy moment hits all
three alike: the comparer on a pseudo-terminal of its own, timed from the Enter after the
second name to its exit, with a space answering each difference line; `cmp` on the same pair
(`cmp -l` where there is more than one difference, so that it lists them all, as the comparer
does); and `cat FILE1 FILE2 > /dev/null`, the time any program needs to read both files. It
prints the medians and ratios as a table, then the comparer's peak resident memory (taken at
the last difference of a pair, when it has read the pair up to there) and its start-up time to
the banner (from the fork of the run)."""

import fcntl
import os
import re
import statistics
import subprocess
import sys
import termios
import time

BANNER_END = "ENTER -ПРЕКРАЩЕНИЕ СРАВНЕНИЯ.\r\n".encode()
ASK_1 = "ВВЕДИТЕ ИМЯ 1 ФАЙЛА :".encode()
ASK_2 = "ВВЕДИТЕ ИМЯ 2 ФАЙЛА :".encode()
DIFFERENCE = re.compile(rb"[0-9A-F]{4,16}=[0-9A-F]{2}-[0-9A-F]{2}")


class Terminal:
    """A pseudo-terminal that is the comparer's controlling terminal."""

    def __init__(self, binary):
        self.master, slave = os.openpty()
        env = dict(os.environ, LC_ALL="C.UTF-8")

        def take_terminal():
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        self.started = time.perf_counter()
        self.process = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, start_new_session=True,
                                        pass_fds=(slave,), preexec_fn=take_terminal)
        os.close(slave)
        self.seen = b""

    def read_until(self, wanted):
        while wanted not in self.seen:
            self.seen += os.read(self.master, 65536)

    def send(self, text):
        os.write(self.master, text)

    def answer_differences(self, count):
        """Answers `count` difference lines with a space each, as they come. Returns the
        comparer's largest resident memory so far, in KiB, taken at the last difference."""
        answered = 0
        memory = 0
        self.seen = b""
        while answered < count:
            self.seen += os.read(self.master, 65536)
            found = len(DIFFERENCE.findall(self.seen))
            if found > answered:
                if found == count:
                    memory = self.peak_memory()
                self.send(b" " * (found - answered))
                answered = found
        return memory

    def peak_memory(self):
        # Not the exit's rusage: that counts the driver's own pages from before the exec.
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def wait(self):
        self.process.wait()
        os.close(self.master)
        return self.process.returncode


def time_comparer(binary, file1, file2, differences):
    terminal = Terminal(binary)
    terminal.read_until(ASK_1)
    terminal.send(file1.encode() + b"\r")
    terminal.read_until(ASK_2)
    terminal.send(file2.encode())
    started = time.perf_counter()
    terminal.send(b"\r")
    memory = terminal.answer_differences(differences)
    code = terminal.wait()
    elapsed = time.perf_counter() - started
    if code != 0:
        sys.exit(f"fcompare ended with {code}")
    return elapsed, memory


def time_command(command, expected_codes, stdout=subprocess.DEVNULL):
    started = time.perf_counter()
    ended = subprocess.run(command, stdout=stdout)
    elapsed = time.perf_counter() - started
    if ended.returncode not in expected_codes:
        sys.exit(f"{command[0]} ended with {ended.returncode}")
    return elapsed


def banner_time(binary):
    terminal = Terminal(binary)
    terminal.read_until(BANNER_END)
    seen = time.perf_counter() - terminal.started
    terminal.send(b"\r")
    terminal.wait()
    return seen


def main():
    binary, runs, pairs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    print(f"{'pair':<22}{'fcompare':>11}{'cmp':>11}{'cat a b':>11}"
          f"{'fc/cmp':>9}{'fc/cat':>9}")
    memory = 0
    for at in range(0, len(pairs), 4):
        name, file1, file2, differences = pairs[at], pairs[at + 1], pairs[at + 2], int(pairs[at + 3])
        cmp = ["cmp", "-l", file1, file2] if differences > 1 else ["cmp", file1, file2]
        times = {"fcompare": [], "cmp": [], "cat": []}
        for _ in range(runs):
            elapsed, rss = time_comparer(binary, file1, file2, differences)
            times["fcompare"].append(elapsed)
            memory = max(memory, rss)
            # Into a pipe: with its output on /dev/null, cmp stops at the first difference.
            times["cmp"].append(time_command(cmp, (0, 1), subprocess.PIPE))
            times["cat"].append(time_command(["cat", file1, file2], (0,)))
        median = {key: statistics.median(values) * 1000 for key, values in times.items()}
        print(f"{name:<22}{median['fcompare']:>8.1f} ms{median['cmp']:>8.1f} ms"
              f"{median['cat']:>8.1f} ms{median['fcompare'] / median['cmp']:>8.2f}x"
              f"{median['fcompare'] / median['cat']:>8.2f}x", flush=True)
    start_ups = [banner_time(binary) * 1000 for _ in range(max(runs, 20))]
    print(f"fcompare peak resident memory at its last difference: {memory / 1024:.1f} MiB")
    print(f"fcompare start-up to the banner: median {statistics.median(start_ups):.1f} ms, "
          f"min {min(start_ups):.1f} ms")


if __name__ == "__main__":
    main()
