# SPDX-License-Identifier: MIT
# snake.exe: a program of the Windows desktop (no console), linked statically so that it needs
# nothing but the system's own DLLs, with its icon, manifest and version as resources.
set_target_properties(snake PROPERTIES WIN32_EXECUTABLE ON)
target_link_options(snake PRIVATE -static -s)

# The icon file comes from the pixel map the game draws its window icon from, written by a tool
# of the build machine's own compiler: the target's programs do not run where they are built.
find_program(HOST_CXX NAMES c++ g++ REQUIRED)
set(icon_tool ${CMAKE_CURRENT_BINARY_DIR}/main_icon_ico)
set(icon_tool_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/main_icon_ico.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/icon_sizes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/main_icon.cpp
  ${PROJECT_SOURCE_DIR}/forms/toolkit/icon.cpp
  ${PROJECT_SOURCE_DIR}/forms/core/color.cpp
  ${PROJECT_SOURCE_DIR}/forms/core/classic_system_colors.cpp)
add_custom_command(OUTPUT ${icon_tool}
  COMMAND ${HOST_CXX} -std=c++20 -O1 -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}
    ${icon_tool_sources} -o ${icon_tool}
  DEPENDS ${icon_tool_sources} VERBATIM)
set(SNAKE_ICO ${CMAKE_CURRENT_BINARY_DIR}/snake.ico)
add_custom_command(OUTPUT ${SNAKE_ICO} COMMAND ${icon_tool} ${SNAKE_ICO} DEPENDS ${icon_tool}
  VERBATIM)

# The version of the release, as Windows numbers a file: four numbers.
string(REPLACE "." ";" numbers "${RELEASE_NUMBER}.0.0.0")
list(SUBLIST numbers 0 4 numbers)
list(JOIN numbers "," SNAKE_FILE_VERSION)
list(JOIN numbers "." SNAKE_FILE_VERSION_DOTS)
set(SNAKE_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/snake.manifest)
configure_file(snake.manifest.in ${SNAKE_MANIFEST} @ONLY)
configure_file(snake.rc.in ${CMAKE_CURRENT_BINARY_DIR}/snake.rc @ONLY)
target_sources(snake PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/snake.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/snake.rc PROPERTIES
  OBJECT_DEPENDS "${SNAKE_ICO};${SNAKE_MANIFEST}")
