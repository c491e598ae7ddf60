# SPDX-License-Identifier: MIT
# Debian packages, by purpose; sourced by ./run and ./test. Each package is named in one place:
# what the package build needs in debian/control, what the end-to-end suites need in
# debian/tests/control, and here only what neither names. Debian 12 and 13 name them alike, but
# for clang's runtime, which carries the version of the clang installed.

# Prints the relations that the dependency fields $2 (names, space-separated, any case) name in
# the paragraphs of the Debian control file $1, one a line, as a binary package's Depends writes
# them: alternatives and versions kept; architecture lists, build profiles and :any/:native gone.
# An alternative counts where its architecture list takes this system's architecture (or $4) and
# its profile formula holds in a plain build; of those, with $3 = check, only the relations that
# a build with the nocheck profile drops (needed for the tests alone), else the others.
control_packages() {
  awk -v fields=" $(tr '[:upper:]' '[:lower:]' <<<"$2") " -v want="${3:-build}" \
    -v arch="${4:-$(dpkg --print-architecture)}" '
    # A profile formula such as "<!nocheck !nodoc> <stage1>": one group of all whose terms hold.
    function profiles_hold(formula, profiles, groups, n, i, terms, m, j, term, negated, holds) {
      n = split(formula, groups, /[<>]/)
      if (formula !~ /</) return 1
      for (i = 1; i <= n; i++) {
        if (groups[i] ~ /^[ \t]*$/) continue
        m = split(groups[i], terms, /[ \t]+/)
        holds = 1
        for (j = 1; j <= m; j++) {
          term = terms[j]
          if (term == "") continue
          negated = sub(/^!/, "", term)
          if ((index(profiles, " " term " ") > 0) == negated) holds = 0
        }
        if (holds) return 1
      }
      return 0
    }
    # An architecture list such as "[amd64 arm64]" or "[!i386]".
    function arch_holds(list, n, names, i, name, positive, hit) {
      gsub(/[][]/, "", list)
      n = split(list, names, /[ \t]+/)
      for (i = 1; i <= n; i++) {
        name = names[i]
        if (name == "") continue
        if (sub(/^!/, "", name)) { if (name == arch || name == "any" || name == "linux-any" || name == "any-" arch) return 0 }
        else { positive = 1; if (name == arch || name == "any" || name == "linux-any" || name == "any-" arch) hit = 1 }
      }
      return positive ? hit : 1
    }
    # The alternative as a binary relation, or "" where it does not count with the profiles.
    function alternative(text, profiles, formula, list, name, version) {
      formula = list = ""
      if (match(text, /<.*>/)) formula = substr(text, RSTART, RLENGTH)
      if (match(text, /\[[^]]*\]/)) list = substr(text, RSTART, RLENGTH)
      if (!profiles_hold(formula, profiles) || !arch_holds(list)) return ""
      version = ""
      if (match(text, /\([^)]*\)/)) {
        version = substr(text, RSTART + 1, RLENGTH - 2)
        gsub(/[ \t]/, "", version)
        match(version, /^[<>=]+/)
        version = " (" substr(version, 1, RLENGTH) " " substr(version, RLENGTH + 1) ")"
      }
      gsub(/\([^)]*\)|\[[^]]*\]|<[^>]*>/, "", text)
      gsub(/[ \t]/, "", text)
      sub(/:(any|native)$/, "", text)
      return text == "" ? "" : text version
    }
    # The relation with the alternatives that count, joined again.
    function relation(entry, profiles, alternatives, n, i, kept, one) {
      n = split(entry, alternatives, "|")
      kept = ""
      for (i = 1; i <= n; i++) {
        one = alternative(alternatives[i], profiles)
        if (one != "") kept = kept (kept == "" ? "" : " | ") one
      }
      return kept
    }
    function take(value, n, entries, i, plain, without_tests) {
      n = split(value, entries, ",")
      for (i = 1; i <= n; i++) {
        if (entries[i] ~ /\$\{/) continue
        plain = relation(entries[i], " ")
        without_tests = relation(entries[i], " nocheck ")
        if (plain == "") continue
        if (want == "check" ? without_tests == "" : without_tests != "") print plain
      }
    }
    /^#/ { next }
    /^[^ \t]/ {
      if (value != "") take(value)
      value = ""
      name = tolower($0)
      sub(/:.*/, "", name)
      if (index(fields, " " name " ")) { value = substr($0, index($0, ":") + 1); next }
    }
    /^[ \t]/ && value != "" { value = value "," $0; next }
    END { if (value != "") take(value) }' "$1"
}

packages_folder=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_fields="Build-Depends Build-Depends-Arch Build-Depends-Indep"
BUILD_PACKAGES=(cmake ninja-build g++)
# The game: what its package is built with and what it recommends (its font). debhelper-compat
# is no package of its own: debhelper, which the packaging test needs, gives it.
mapfile -t SNAKE_PACKAGES < <(
  control_packages "$packages_folder/debian/control" "$build_fields" | grep -v '^debhelper-compat '
  control_packages "$packages_folder/debian/control" Recommends)
FCOMPARE_PACKAGES=()
# The tests: what the package build's unit tests and the autopkgtests need (the desktops,
# compositors and terminals of the end-to-end suites), and what only the build tree's own checks
# and benchmarks need.
mapfile -t TEST_PACKAGES < <({
  control_packages "$packages_folder/debian/control" "$build_fields" check
  control_packages "$packages_folder/debian/tests/control" Depends | grep -vx 'fcompare\|vorta-snake'
} | sort -u)
TEST_PACKAGES+=(libgmock-dev libbenchmark-dev dpkg-dev desktop-file-utils mandoc man-db)
unset packages_folder build_fields
# The packaging test: dpkg-buildpackage with debhelper, and the checkers of what it builds
# (devscripts for hardening-check).
PACKAGING_PACKAGES=(build-essential debhelper file lintian appstream binutils devscripts)
# The game for Windows: the cross compiler (with the objdump that lists what a program imports),
# and Wine, which runs its tests on the virtual X servers.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis zip)
# The fuzz targets: clang, and then the runtime package that clang_runtime_package names for it;
# the game's targets read SDL's headers and link xkbcommon and Xlib.
FUZZ_PACKAGES=(clang libsdl2-dev libxkbcommon-dev libx11-dev)

# Prints the package of libFuzzer and the sanitizer runtimes for the clang whose `clang --version`
# is $1: Debian names it after clang's major version (14 on Debian 12, 19 on Debian 13).
clang_runtime_package() {
  [[ $1 =~ clang\ version\ ([0-9]+)\. ]] || return 1
  echo "libclang-rt-${BASH_REMATCH[1]}-dev"
}
