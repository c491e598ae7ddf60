# SPDX-License-Identifier: MIT
# A table of small changelogs through the build's reader, each in a CMake of its own as a build
# would configure: what it reads from each well-formed one, and that it refuses every other one,
# naming the line. cmake -DSCRATCH=DIR -P changelog_test.cmake
cmake_minimum_required(VERSION 3.25)
set(failures 0)

# Reads `text` as a changelog; sets `status` and `said`, what the reader printed.
function(read_text name text)
  set(file ${SCRATCH}/${name}.changelog)
  file(WRITE ${file} "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${file}
                          -P ${CMAKE_CURRENT_LIST_DIR}/read_changelog.cmake
                  RESULT_VARIABLE status ERROR_VARIABLE said)
  # CMake wraps its messages: what the reader said is compared word by word.
  string(REGEX REPLACE "[ \t\n]+" " " said "${said}")
  string(STRIP "${said}" said)
  set(status ${status} PARENT_SCOPE)
  set(said "${said}" PARENT_SCOPE)
endfunction()

function(fail name what)
  message(SEND_ERROR "${name}: ${what}")
endfunction()

# The reader takes the changelog and prints `expected`: "VERSION NUMBER DATE", then the XML.
function(expect_read name text expected)
  read_text(${name} "${text}")
  string(REGEX REPLACE "[ \t\n]+" " " expected "${expected}")
  if(NOT status EQUAL 0 OR NOT said STREQUAL expected)
    fail(${name} "read as\n${said}\nnot as\n${expected}")
  endif()
endfunction()

# The reader refuses the changelog with an error that names line `line` (or, left empty, the
# file) and says `reason`.
function(expect_refused name text line reason)
  read_text(${name} "${text}")
  if(NOT line STREQUAL "")
    set(line ":${line}")
  endif()
  set(refusal "${name}.changelog${line}: ${reason}")
  string(FIND "${said}" "${refusal}" found)
  if(status EQUAL 0 OR found EQUAL -1)
    fail(${name} "exit status ${status}, and no \"${refusal}\" in:\n${said}")
  endif()
endfunction()

set(trailer " -- A Developer <dev@example.invalid>  Fri, 25 Dec 2026 04:00:00 +0000")
set(older " -- A Developer <dev@example.invalid>  Wed, 2 Dec 2026 12:00:00 +0000")

expect_read(two_entries "vorta-fcompare (1.0.1) bookworm; urgency=medium

  * Newer; with a semicolon.

${trailer}

vorta-fcompare (1.0.0) bookworm; urgency=medium

  * First.

${older}
" "1.0.1 1.0.1 2026-12-25
<release version=\"1.0.1\" date=\"2026-12-25\"/>
    <release version=\"1.0.0\" date=\"2026-12-02\"/>")

foreach(case IN ITEMS "2:1.2.0-1~bpo12+1|1.2.0" "1.4.2+dfsg-3|1.4.2" "1:7-1|7" "0.9|0.9"
                      "1.2-rc1-2|1.2")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 version)
  list(GET case 1 number)
  string(MAKE_C_IDENTIFIER "version_${version}" name)
  expect_read(${name} "vorta-fcompare (${version}) bookworm-backports; urgency=low

  * A backport.

${trailer}
" "${version} ${number} 2026-12-25
<release version=\"${version}\" date=\"2026-12-25\"/>")
endforeach()

set(entry "vorta-fcompare (1.0.1) bookworm; urgency=medium\n\n  * A change.\n\n")
expect_refused(unknown_month
  "${entry} -- A Developer <dev@example.invalid>  Fri, 25 Dez 2026 04:00:00 +0000\n"
  5 "unknown month \"Dez\"")
expect_refused(one_space_before_the_date
  "${entry} -- A Developer <dev@example.invalid> Fri, 25 Dec 2026 04:00:00 +0000\n\n${entry}${older}\n"
  5 "not a trailer")
expect_refused(no_address
  "${entry} -- A Developer  Fri, 25 Dec 2026 04:00:00 +0000\n" 5 "not a trailer")
expect_refused(trailer_without_its_space "${entry}-- A Developer <dev@example.invalid>  Fri, 25 Dec 2026 04:00:00 +0000\n"
  5 "not a trailer")
expect_refused(trailer_indented_as_text
  "${entry}  -- A Developer <dev@example.invalid>  Fri, 25 Dec 2026 04:00:00 +0000\n\n${entry}${trailer}\n"
  7 "a new entry, but the one of 1.0.1 above has no trailer")
expect_refused(date_without_time
  "${entry} -- A Developer <dev@example.invalid>  Fri, 25 Dec 2026\n" 5 "not a date")
expect_refused(unknown_weekday
  "${entry} -- A Developer <dev@example.invalid>  Fre, 25 Dec 2026 04:00:00 +0000\n"
  5 "unknown day of the week \"Fre\"")
expect_refused(day_past_the_month
  "${entry} -- A Developer <dev@example.invalid>  Fri, 35 Dec 2026 04:00:00 +0000\n"
  5 "no month has a day 35")
expect_refused(last_entry_without_trailer "${entry}${trailer}\n\n${entry}" 7
  "the entry of 1.0.1 has no trailer")
expect_refused(trailer_before_any_entry "${trailer}\n" 1 "a trailer with no entry above it")
expect_refused(first_line_without_suite "vorta-fcompare (1.0.1)\n\n  * A change.\n\n${trailer}\n"
  1 "not an entry's first line")
expect_refused(text_not_indented "vorta-fcompare (1.0.1) bookworm; urgency=medium\n\n * A change.\n\n${trailer}\n"
  3 "neither an entry's first line, its text nor its trailer")
expect_refused(version_without_number
  "vorta-fcompare (2:beta-1) bookworm; urgency=medium\n\n  * A change.\n\n${trailer}\n" 1
  "the version 2:beta-1 has no upstream number")
expect_refused(empty "\n\n" "" "no entry")
