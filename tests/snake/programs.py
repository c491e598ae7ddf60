# SPDX-License-Identifier: MIT
"""The programs under test: where the built ones are, and the game's process as a test holds
and ends it."""

import contextlib
import os
import signal

# Take the programs as ./test builds them, unless the environment names others (the
# autopkgtests name the installed game).
BUILT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "release",
                     "bin")
SNAKE = os.environ.get("SNAKE") or os.path.join(BUILT, "snake")


@contextlib.contextmanager
def stopped(process):
    """Holds the process still (SIGSTOP) for a moment."""
    os.kill(process.pid, signal.SIGSTOP)
    try:
        yield
    finally:
        os.kill(process.pid, signal.SIGCONT)


class GameProcess:
    """The game's process (`self.process`, its standard error a pipe), as a test ends it."""

    def ended(self, timeout=20):
        """Returns the exit code and what the program said on standard error."""
        _, said = self.process.communicate(timeout=timeout)
        return self.process.returncode, said.decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()
