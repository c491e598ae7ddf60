# SPDX-License-Identifier: MIT
"""Wine prefixes of the Windows game's tests, never the user's ~/.wine.

Run as a script, `wine_prefix.py FOLDER` makes the test run's prefix afresh there (wineboot takes
some seconds: once per run). `WinePrefix` gives a test a prefix of its own, a copy of that one,
so that what a test writes in the registry stays its own; the copy links the big system files
and copies the files Wine writes to."""

import atexit
import functools
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Wine's own messages stay out of the log, unless WINEDEBUG asks for them to look into a test
# that failed. No installer of the .NET or HTML runtimes is offered: the game needs neither.
QUIET = {"WINEDEBUG": os.environ.get("WINEDEBUG", "-all"), "WINEDLLOVERRIDES": "mscoree,mshtml="}
REGISTRY_FILES = ("system.reg", "user.reg", "userdef.reg")


def wine_env(prefix, env=None):
    env = dict(env if env is not None else os.environ, WINEPREFIX=prefix, **QUIET)
    # Wine 10 writes a complaint into the console where a session has no runtime folder (no
    # login: CI, a chroot); the run gives it a private one.
    if not os.path.isdir(env.get("XDG_RUNTIME_DIR", "")):
        env["XDG_RUNTIME_DIR"] = runtime_folder()
    return env


@functools.cache
def runtime_folder():
    folder = tempfile.mkdtemp(prefix="wine-runtime-")
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    return folder


def make_prefix(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.dirname(os.path.abspath(folder)), exist_ok=True)
    env = wine_env(folder)
    env.pop("DISPLAY", None)
    subprocess.run(["wineboot", "--init"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300, check=True)
    # Returns once the server has written the registry and gone.
    subprocess.run(["wineserver", "--wait"], env=env, timeout=120, check=True)
    missing = [name for name in REGISTRY_FILES if not os.path.exists(os.path.join(folder, name))]
    if missing:
        raise RuntimeError(f"wineboot made no {', '.join(missing)} in {folder}")


def set_value(text, key, name, data):
    """The text of a registry file with `name` in `key` (as the file spells both) holding `data`
    (as the file spells it: "\"0 0 128\"", "dword:000000c0")."""
    header = re.search(r"^\[" + re.escape(key) + r"\][^\n]*\n(#[^\n]*\n)*", text, re.M)
    if header is None:
        raise KeyError(f"no [{key}] in the prefix's registry")
    # A section ends with a blank line, or with the file.
    end = text.find("\n\n", header.end()) + 1 or len(text)
    section = text[header.end():end]
    line = f'"{name}"={data}\n'
    old = re.search(r'^"' + re.escape(name) + r'"=[^\n]*\n', section, re.M)
    section = section[:old.start()] + line + section[old.end():] if old else line + section
    return text[:header.end()] + section + text[end:]


class WinePrefix:
    """A copy of the run's prefix (WINE_PREFIX_TEMPLATE) beside it, with `registry` values set
    before Wine starts there: (file, key, name, data), as the registry's files spell them. The
    copy and its server go on exit."""

    def __init__(self, registry=(), template=None):
        self.template = template or os.environ["WINE_PREFIX_TEMPLATE"]
        self.registry = registry

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="prefix-", dir=os.path.dirname(self.template))
        self.path = os.path.join(self.folder, "wine")
        subprocess.run(["cp", "-al", self.template, self.path], timeout=60, check=True)
        # The files at the top (the registry, the server's lock) are Wine's to write: copied.
        for entry in os.scandir(self.template):
            if entry.is_file(follow_symlinks=False):
                copied = os.path.join(self.path, entry.name)
                os.unlink(copied)
                shutil.copy2(entry.path, copied)
        for file, key, name, data in self.registry:
            path = os.path.join(self.path, file)
            with open(path, encoding="utf-8") as registry:
                text = registry.read()
            with open(path, "w", encoding="utf-8") as registry:
                registry.write(set_value(text, key, name, data))
        return self

    def env(self, env=None):
        return wine_env(self.path, env)

    def __exit__(self, *exc):
        subprocess.run(["wineserver", "--kill"], env=self.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        shutil.rmtree(self.folder, ignore_errors=True)


if __name__ == "__main__":
    make_prefix(sys.argv[1])
