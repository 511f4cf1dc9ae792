# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the build tree BUILD into the fresh prefix PREFIX with `cmake --install`, and leaves
# the tree's install_manifest.txt as it was: it lists what the user's own install put where, and
# the README's uninstall line reads it. Tests that install hold the lock `install_manifest`.
# Included, or run on its own: cmake -DBUILD=... -DPREFIX=... -P install_into.cmake
function(chirpex_install_into build prefix)
  set(manifest ${build}/install_manifest.txt)
  set(kept ${build}/install_manifest.txt.before-test)
  if(EXISTS ${manifest})
    file(RENAME ${manifest} ${kept})
  endif()
  file(REMOVE_RECURSE ${prefix})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${prefix}
    OUTPUT_QUIET RESULT_VARIABLE status)
  file(REMOVE ${manifest})
  if(EXISTS ${kept})
    file(RENAME ${kept} ${manifest})
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ended with ${status}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED BUILD AND DEFINED PREFIX)
  chirpex_install_into(${BUILD} ${PREFIX})
endif()
