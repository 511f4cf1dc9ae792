# SPDX-License-Identifier: GPL-2.0-or-later
# The window's two include rules, for a source tree at ROOT:
#   - ImGui is reached through the toolkit only: no file outside src/gui/toolkit/ (and the
#     toolkit's own tests in tests/gui/toolkit/) includes an ImGui header;
#   - the toolkit and the platform units know nothing of the window application: nothing under
#     src/gui/toolkit/ or src/gui/platform/ includes a gui/ header outside those two folders.
# Usage: cmake -DROOT=<tree> -P check_include_rules.cmake. Every include that breaks a rule is
# printed, and the script fails.
if(NOT ROOT)
  message(FATAL_ERROR "check_include_rules.cmake needs -DROOT=<source tree>")
endif()

set(patterns)
foreach(folder src tests bench fuzz)
  foreach(extension h hpp cpp cc)
    list(APPEND patterns "${ROOT}/${folder}/*.${extension}")
  endforeach()
endforeach()
file(GLOB_RECURSE files RELATIVE "${ROOT}" ${patterns})
list(SORT files)

set(broken)
foreach(file IN LISTS files)
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
    if(header MATCHES "(^|/)(imgui|imconfig|imstb)[^/]*\\.h$"
       AND NOT file MATCHES "^(src|tests)/gui/toolkit/")
      list(APPEND broken "${file} includes <${header}>: only the toolkit may include ImGui")
    endif()
    if(file MATCHES "^src/gui/(toolkit|platform)/")
      if((header MATCHES "^gui/" AND NOT header MATCHES "^gui/(toolkit|platform)/")
         OR header MATCHES "(^|/)\\.\\./")
        list(APPEND broken
          "${file} includes \"${header}\": the toolkit and the platform units include no header of the window application")
      endif()
    endif()
  endforeach()
endforeach()

if(broken)
  list(JOIN broken "\n" text)
  message(FATAL_ERROR "Include rules broken:\n${text}")
endif()
message(STATUS "Include rules kept in ${ROOT}")
