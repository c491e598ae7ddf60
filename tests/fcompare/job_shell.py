# SPDX-License-Identifier: MIT
"""Runs a program as a shell with job control runs a foreground job: this process leads the
session of the controlling terminal, the job gets a process group of its own and the terminal.
Unlike a session leader's, such a group is not orphaned, so a stop signal does stop it.
SIGUSR1 makes this shell take the terminal back, as a shell does when its job stops; SIGUSR2
hands it to the job again and continues the job, as "fg" does.

Usage: job_shell.py TERMINAL_FD PROGRAM"""

import os
import signal
import sys


def give_terminal(terminal, group):
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(terminal, group)
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)


terminal = int(sys.argv[1])
job = os.fork()
if job == 0:
    os.setpgid(0, 0)
    give_terminal(terminal, os.getpgrp())
    os.execv(sys.argv[2], sys.argv[2:])
try:
    os.setpgid(job, job)
except PermissionError:
    # The job has already exec'd, so it made its own group itself first.
    pass
signal.signal(signal.SIGUSR1, lambda *_: give_terminal(terminal, os.getpgrp()))


def bring_to_foreground(*_):
    give_terminal(terminal, job)
    os.kill(job, signal.SIGCONT)


signal.signal(signal.SIGUSR2, bring_to_foreground)
_, status = os.waitpid(job, 0)
sys.exit(os.waitstatus_to_exitcode(status))
