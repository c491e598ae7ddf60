# SPDX-License-Identifier: MIT
# The releases as debian/changelog records them, newest first: the one place where a version and
# its date are written. Sets RELEASE_VERSION (the Debian version), RELEASE_NUMBER (its leading
# numbers, for project()), RELEASE_DATE (YYYY-MM-DD) of the newest, and RELEASES_XML, the
# AppStream <release> elements of all of them.
set(changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} lines REGEX "^[a-z0-9][a-z0-9.+-]* \\(|^ -- ")

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(RELEASES_XML "")
unset(RELEASE_VERSION)
foreach(line IN LISTS lines)
  if(line MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
    set(version ${CMAKE_MATCH_1})
  elseif(line MATCHES ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    set(year ${CMAKE_MATCH_3})
    list(FIND months ${CMAKE_MATCH_2} month)
    math(EXPR month "${month} + 1")
    math(EXPR day "${CMAKE_MATCH_1}")
    foreach(part month day)
      if(${part} LESS 10)
        set(${part} 0${${part}})
      endif()
    endforeach()
    if(NOT DEFINED RELEASE_VERSION)
      set(RELEASE_VERSION ${version})
      set(RELEASE_DATE ${year}-${month}-${day})
    endif()
    string(APPEND RELEASES_XML
           "    <release version=\"${version}\" date=\"${year}-${month}-${day}\"/>\n")
  endif()
endforeach()
if(NOT DEFINED RELEASE_VERSION OR NOT RELEASE_VERSION MATCHES "^([0-9]+(\\.[0-9]+)*)")
  message(FATAL_ERROR "debian/changelog names no release with a version and a date")
endif()
set(RELEASE_NUMBER ${CMAKE_MATCH_1})
string(STRIP "${RELEASES_XML}" RELEASES_XML)
