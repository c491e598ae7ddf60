#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the command $1 (./test, say) and then tools/remove-packages, and checks that `dpkg -l`
# reads as it did before: the same packages, versions and states, configuration files left over
# included. Meant for a pristine system (tools/fresh-debian), where the command installs what it
# needs; it takes minutes. Exit status: 1 when the command or the removal fails or dpkg -l
# differs.
#   tests/packaging/restores_the_system.sh COMMAND
set -uo pipefail
(($# == 1)) || { echo "usage: tests/packaging/restores_the_system.sh COMMAND" >&2 && exit 2; }
cd "$(dirname "$0")/../.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
listed() { dpkg -l | grep -E '^[a-zA-Z]{2} ' >"$scratch/$1"; wc -l <"$scratch/$1"; }
status=0
before=$(listed before)
bash -c "$1" || status=1
during=$(listed during)
tools/remove-packages || status=1
after=$(listed after)
echo "restores_the_system: dpkg -l lists $before packages before $1, $during after it," \
  "$after after tools/remove-packages"
if ! diff "$scratch/before" "$scratch/after" >"$scratch/difference"; then
  echo "restores_the_system: FAILED: dpkg -l differs from before (< before, > after):" >&2
  cat "$scratch/difference" >&2
  status=1
fi
exit "$status"
