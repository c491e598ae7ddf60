# SPDX-License-Identifier: MIT
"""What the package checks expect where Debian releases differ: the hardening-check options that
leave out the marks a release cannot give a program, and the notes appstreamcli makes."""


def hardening_check_options(machine, usage):
    """The options for hardening-check on MACHINE (`uname -m`), whose `--help` printed USAGE."""
    options = []
    if machine in ("x86_64", "i686"):
        # The C library's start files (Scrt1.o, crti.o, crtn.o) of Debian 12 and 13 carry no
        # IBT/SHSTK mark, so no program linked with them does; the project's own objects are
        # checked for the mark instead.
        options.append("--nocfprotection")
    if "--nobranchprotection" in usage and machine != "aarch64":
        # Branch protection (BTI, PAC) exists on arm64 only, but Debian 13's tool asks for it on
        # every machine.
        options.append("--nobranchprotection")
    return options


def appstream_notes(appstream_version):
    """The notes `appstreamcli validate --pedantic` of APPSTREAM_VERSION makes on the metainfo:
    the project's own top-level domain .invalid is on no list of delegated ones, and before
    AppStream 1.0 the developer element was unknown."""
    notes = {"cid-maybe-not-rdns"}
    if int(appstream_version.split(".")[0]) < 1:
        notes.add("unknown-tag")
    return notes
