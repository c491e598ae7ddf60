# SPDX-License-Identifier: MIT
# Quiet steps for the set-up scripts; sourced. A step's output goes to a log under build/logs/,
# and while it runs one line says what it does: rewritten in place on a terminal, else printed
# anew every 10 s. VERBOSE=1 shows the output itself instead.

VERBOSE=${VERBOSE:-0}
logs_folder="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/logs"

# Prints the last line of the log $1, cut to fit a line: what the step is doing.
last_line() {
  tail -n 1 "$1" 2>/dev/null | tr -d '\r' | cut -c 1-100
}

# Shows $1 as the step's current state: in place on a terminal, as a line of its own elsewhere.
say_state() {
  if [[ -t 1 ]]; then printf '\r\033[K%s' "$1"; else printf '%s\n' "$1"; fi
}

# Runs the command after the label $1, the log $2 and the describer $3 (a function given the log
# that prints what the command is doing), with its output added to the log. Returns its status;
# on a failure it shows the end of the log and where the log is.
logged() {
  local label=$1 log=$2 describe=$3 status started=$SECONDS every=10
  shift 3
  mkdir -p "$(dirname "$log")" || return 1
  if ((VERBOSE)); then
    "$@" 2>&1 | tee -a "$log"
    return "${PIPESTATUS[0]}"
  fi
  [[ -t 1 ]] && every=1
  # The command's status arrives on this descriptor when it ends; until then, every few seconds
  # the state is shown.
  exec {done_fd}< <(set +e; "$@" >>"$log" 2>&1 </dev/null; echo "$?")
  until read -r -t "$every" -u "$done_fd" status; do
    (($? > 128)) || { status=1 && break; } # no status at all: the command was killed
    say_state "$label: $((SECONDS - started)) s, $("$describe" "$log")"
  done
  exec {done_fd}<&-
  [[ -t 1 ]] && printf '\r\033[K'
  if ((status)); then
    tail -n 30 "$log" >&2
    echo "$label: FAILED after $((SECONDS - started)) s; the whole output is in $log" >&2
  fi
  return "$status"
}

# Says in one line, with the command that mends it, when build/ of the repository $1 holds files
# that the user running this cannot write (as `sudo ./run` leaves them). Root writes anywhere.
build_folder_is_ours() {
  local stranger
  (($(id -u) == 0)) || [[ ! -e $1/build ]] && return 0
  stranger=$(find "$1/build" ! -user "$(id -u)" -print -quit 2>/dev/null)
  [[ -z $stranger ]] && return 0
  echo "build/ holds files of $(stat -c %U "$stranger"), not yours ($stranger):" \
    "sudo chown -R $(id -un): $1/build" >&2
  return 1
}
