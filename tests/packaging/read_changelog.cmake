# SPDX-License-Identifier: MIT
# Reads the changelog CHANGELOG as the build does and prints what it found, for
# changelog_test.cmake: cmake -DCHANGELOG=FILE -P read_changelog.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../packaging/changelog.cmake)
read_changelog(${CHANGELOG})
message("${RELEASE_VERSION} ${RELEASE_NUMBER} ${RELEASE_DATE}\n${RELEASES_XML}")
