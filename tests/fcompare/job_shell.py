"""Runs a program as a shell with job control runs a foreground job: this process leads the
session of the controlling terminal, the job gets a process group of its own and the terminal.
Unlike a session leader's, such a group is not orphaned, so a stop signal does stop it.

Usage: job_shell.py TERMINAL_FD PROGRAM"""

import os
import signal
import sys


def take_terminal(terminal):
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(terminal, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)


terminal = int(sys.argv[1])
job = os.fork()
if job == 0:
    os.setpgid(0, 0)
    take_terminal(terminal)
    os.execv(sys.argv[2], sys.argv[2:])
os.setpgid(job, job)
_, status = os.waitpid(job, 0)
sys.exit(os.waitstatus_to_exitcode(status))
