# SPDX-License-Identifier: MIT
# The releases as debian/changelog records them, newest first: the one place where a version and
# its date are written (read_changelog tells what it sets).
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
cmake_path(SET changelog NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
read_changelog(${changelog})
