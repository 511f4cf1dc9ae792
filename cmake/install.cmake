# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts where. The program and its window module keep fixed places
# relative to each other (bin/ and CHIRPEX_MODULE_DIR), because the program finds the module
# from its own path: the tree then works wherever it is unpacked, with no search path involved.
if(WIN32)
  return()
endif()

install(TARGETS chirpex RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/COPYING
  DESTINATION share/doc/chirpex)
set(chirpex_data ${PROJECT_SOURCE_DIR}/data)
# The date that the manual and the release metadata carry: that of the last commit, or
# SOURCE_DATE_EPOCH when a packager sets it (CMake's TIMESTAMP reads it), so that two builds of
# one commit write the same files.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE chirpex_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE chirpex_git_status ERROR_QUIET)
  if(chirpex_git_status EQUAL 0 AND chirpex_commit_time)
    set(ENV{SOURCE_DATE_EPOCH} ${chirpex_commit_time})
    string(TIMESTAMP CHIRPEX_SOURCE_DATE "%Y-%m-%d" UTC)
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
endif()
if(NOT CHIRPEX_SOURCE_DATE)
  string(TIMESTAMP CHIRPEX_SOURCE_DATE "%Y-%m-%d" UTC)
endif()
# Where bash-completion looks, under /usr as under a prefix whose bin/ is on the PATH.
install(FILES ${chirpex_data}/chirpex.bash-completion
  DESTINATION share/bash-completion/completions RENAME chirpex)
set(chirpex_desktop ${PROJECT_SOURCE_DIR}/packaging/desktop)

# The window and what a desktop needs to offer it; a build without the window installs none.
if(TARGET chirpex_window)
  # A module is read, not run: loaders need no execute bit, and Debian forbids one on libraries.
  install(TARGETS chirpex_window chirpex_dialogs LIBRARY DESTINATION ${CHIRPEX_MODULE_DIR}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(FILES ${chirpex_desktop}/chirpex.desktop DESTINATION share/applications)
  set(chirpex_metainfo ${PROJECT_BINARY_DIR}/metainfo/org.example.chirpex.metainfo.xml)
  configure_file(${chirpex_desktop}/org.example.chirpex.metainfo.xml.in ${chirpex_metainfo} @ONLY)
  install(FILES ${chirpex_metainfo} DESTINATION share/metainfo)
  install(FILES ${chirpex_desktop}/chirpex.svg DESTINATION share/icons/hicolor/scalable/apps)

  # Menus and docks that cannot draw SVG take the bitmaps, rendered from the one drawing.
  find_program(CHIRPEX_RSVG_CONVERT rsvg-convert)
  if(CHIRPEX_RSVG_CONVERT)
    set(chirpex_icons "")
    foreach(size 48 256)
      set(dir ${PROJECT_BINARY_DIR}/icons/${size}x${size})
      add_custom_command(OUTPUT ${dir}/chirpex.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${CHIRPEX_RSVG_CONVERT} -w ${size} -h ${size} -o ${dir}/chirpex.png
                ${chirpex_desktop}/chirpex.svg
        DEPENDS ${chirpex_desktop}/chirpex.svg VERBATIM)
      list(APPEND chirpex_icons ${dir}/chirpex.png)
      install(FILES ${dir}/chirpex.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(chirpex_icons ALL DEPENDS ${chirpex_icons})
  else()
    message(WARNING "rsvg-convert (librsvg2-bin) not found: the bitmap icons are not built")
  endif()
endif()

# The manual page carries the project's version and is installed compressed, as man expects.
find_program(CHIRPEX_GZIP gzip REQUIRED)
set(chirpex_man ${PROJECT_BINARY_DIR}/man/chirpex.1)
# roff reads a plain "-" as a hyphen; in a path it is the character itself.
string(REPLACE "-" "\\-" chirpex_man_module_dir "${CHIRPEX_MODULE_DIR}")
string(REPLACE "-" "\\-" chirpex_man_window_module
  "${CHIRPEX_WINDOW_MODULE}${CMAKE_SHARED_MODULE_SUFFIX}")
configure_file(${chirpex_data}/chirpex.1.in ${chirpex_man} @ONLY)
# -n leaves the time and name out, so equal pages compress to equal bytes.
add_custom_command(OUTPUT ${chirpex_man}.gz
  COMMAND ${CHIRPEX_GZIP} -9nkf ${chirpex_man}
  DEPENDS ${chirpex_man} VERBATIM)
add_custom_target(chirpex_manual ALL DEPENDS ${chirpex_man}.gz)
install(FILES ${chirpex_man}.gz DESTINATION share/man/man1)

# The version for scripts that package the installed tree, so that it is written down only in
# project().
file(WRITE ${PROJECT_BINARY_DIR}/chirpex-version "${PROJECT_VERSION}\n")
# Likewise the modules' places in an installed tree, as lines that a shell script sources.
file(WRITE ${PROJECT_BINARY_DIR}/chirpex-modules
  "window_module=${CHIRPEX_MODULE_DIR}/${CHIRPEX_WINDOW_MODULE}${CMAKE_SHARED_MODULE_SUFFIX}\n"
  "dialogs_module=${CHIRPEX_MODULE_DIR}/${CHIRPEX_DIALOGS_MODULE}${CMAKE_SHARED_MODULE_SUFFIX}\n")
