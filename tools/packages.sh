# SPDX-License-Identifier: MIT
# Debian packages, by purpose; sourced by ./run and ./test. Debian 12 and 13 name them alike, but
# for clang's runtime, which carries the version of the clang installed.
BUILD_PACKAGES=(cmake ninja-build g++)
SNAKE_PACKAGES=(pkgconf libsdl2-dev libcairo2-dev libfontconfig-dev libx11-dev fonts-wine)
FCOMPARE_PACKAGES=()
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev python3 python3-pexpect python3-pyte
  xvfb xdotool x11-utils imagemagick dpkg-dev desktop-file-utils mandoc man-db locales
  openbox metacity x11-xserver-utils tmux weston xwayland
  libdecor-0-plugin-1-cairo)
# The game's Wayland window: the client libraries and protocols it is built with; the headless
# compositors its tests run it on, KWin's frame of its own (Debian 12 brings it with KWin, 13 does
# not), and the keymap its key test reads.
SNAKE_PACKAGES+=(libwayland-dev libxkbcommon-dev libdecor-0-dev wayland-protocols)
TEST_PACKAGES+=(mutter dbus kwin-wayland kwin-style-breeze xkb-data)
# The packaging test: dpkg-buildpackage with debhelper, and the checkers of what it builds
# (devscripts for hardening-check).
PACKAGING_PACKAGES=(build-essential debhelper file lintian appstream binutils devscripts)
# The fuzz targets: clang, and then the runtime package that clang_runtime_package names for it.
FUZZ_PACKAGES=(clang)

# Prints the package of libFuzzer and the sanitizer runtimes for the clang whose `clang --version`
# is $1: Debian names it after clang's major version (14 on Debian 12, 19 on Debian 13).
clang_runtime_package() {
  [[ $1 =~ clang\ version\ ([0-9]+)\. ]] || return 1
  echo "libclang-rt-${BASH_REMATCH[1]}-dev"
}
