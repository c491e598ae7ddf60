# SPDX-License-Identifier: MIT
# Debian packages, by purpose; sourced by ./run and ./test.
BUILD_PACKAGES=(cmake ninja-build g++)
SNAKE_PACKAGES=(pkg-config libsdl2-dev libcairo2-dev libfontconfig-dev libx11-dev fonts-wine)
FCOMPARE_PACKAGES=()
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev python3 python3-pexpect python3-pyte
  xvfb xdotool x11-utils imagemagick dpkg-dev desktop-file-utils mandoc man-db locales
  openbox metacity x11-xserver-utils tmux weston xwayland
  libdecor-0-plugin-1-cairo)
# The game's Wayland window: the client libraries and protocols it is built with; the headless
# compositors its tests run it on, and the keymap its key test reads.
SNAKE_PACKAGES+=(libwayland-dev libxkbcommon-dev libdecor-0-dev wayland-protocols)
TEST_PACKAGES+=(mutter dbus kwin-wayland xkb-data)
# The packaging test: dpkg-buildpackage with debhelper, and the checkers of what it builds
# (devscripts for hardening-check).
PACKAGING_PACKAGES=(build-essential debhelper file lintian appstream binutils devscripts)
# The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
