# SPDX-License-Identifier: MIT
# Debian packages, by purpose; sourced by ./run and ./test. Each package is named in one place:
# what the package build needs in debian/control, what the end-to-end suites need in
# debian/tests/control, and here only what neither names. Debian 12 and 13 name them alike, but
# for clang's runtime, which carries the version of the clang installed.

# Prints the packages that the dependency field $2 names in the paragraphs of the Debian control
# file $1: the first of each set of alternatives, without version, architecture or profile. With
# $3 = check, those the package build needs for its tests only (<!nocheck>), else the others.
control_packages() {
  awk -v field="$2" -v want="${3:-build}" '
    function take(value, n, entries, i, entry, check) {
      n = split(value, entries, ",")
      for (i = 1; i <= n; i++) {
        entry = entries[i]
        sub(/\|.*/, "", entry)
        check = entry ~ /<!nocheck>/
        gsub(/\([^)]*\)|\[[^]]*\]|<[^>]*>|:(any|native)/, "", entry)
        gsub(/[ \t]/, "", entry)
        if (entry != "" && entry !~ /^[$@]/ && check == (want == "check")) print entry
      }
    }
    /^#/ { next }
    /^[^ \t]/ { if (value != "") take(value); value = "" }
    $0 ~ "^" field ":" { value = substr($0, length(field) + 2); next }
    /^[ \t]/ && value != "" { value = value "," $0; next }
    END { if (value != "") take(value) }' "$1"
}

packages_folder=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_PACKAGES=(cmake ninja-build g++)
# The game: what its package is built with and what it recommends (its font, the title bar's
# plugin on Wayland).
mapfile -t SNAKE_PACKAGES < <(
  control_packages "$packages_folder/debian/control" Build-Depends | grep -vx 'debhelper-compat\|cmake'
  control_packages "$packages_folder/debian/control" Recommends)
FCOMPARE_PACKAGES=()
# The tests: what the package build's unit tests and the autopkgtests need (the desktops,
# compositors and terminals of the end-to-end suites), and what only the build tree's own checks
# and benchmarks need.
mapfile -t TEST_PACKAGES < <({
  control_packages "$packages_folder/debian/control" Build-Depends check
  control_packages "$packages_folder/debian/tests/control" Depends | grep -vx 'fcompare\|vorta-snake'
} | sort -u)
TEST_PACKAGES+=(libgmock-dev libbenchmark-dev dpkg-dev desktop-file-utils mandoc man-db)
unset packages_folder
# The packaging test: dpkg-buildpackage with debhelper, and the checkers of what it builds
# (devscripts for hardening-check).
PACKAGING_PACKAGES=(build-essential debhelper file lintian appstream binutils devscripts)
# The game for Windows: the cross compiler (with the objdump that lists what a program imports),
# and Wine, which runs its tests on the virtual X servers.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)
# The fuzz targets: clang, and then the runtime package that clang_runtime_package names for it;
# the key maps' target reads SDL's headers and links xkbcommon.
FUZZ_PACKAGES=(clang libsdl2-dev libxkbcommon-dev)

# Prints the package of libFuzzer and the sanitizer runtimes for the clang whose `clang --version`
# is $1: Debian names it after clang's major version (14 on Debian 12, 19 on Debian 13).
clang_runtime_package() {
  [[ $1 =~ clang\ version\ ([0-9]+)\. ]] || return 1
  echo "libclang-rt-${BASH_REMATCH[1]}-dev"
}
