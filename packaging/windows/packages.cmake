# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows downloads, in CHIRPEX_DIST_DIR (packaging/windows/pack.sh packs them):
#   windows_zip      chirpex-<version>-windows-x86_64.zip, the portable program
#   windows_msi      chirpex-<version>-windows-x86_64.msi, the installer
#   windows_sources  chirpex-<version>-source.tar.gz (this tree at its last commit) and
#                    chirpex-<version>-windows-sources.tar (the Debian source packages of the
#                    libraries and the runtime inside chirpex.exe)
#   windows_dist     all four
# The zip and the installer hold the same folder: chirpex.exe, README.txt and licences/ with the
# licence texts of every part of the program.
set(CHIRPEX_PACKAGE_NAME chirpex-${PROJECT_VERSION}-windows-x86_64)
set(CHIRPEX_STAGE ${CMAKE_BINARY_DIR}/${CHIRPEX_PACKAGE_NAME})
set(CHIRPEX_DIST_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "Where the Windows downloads are written")
set(chirpex_pack ${CMAKE_CURRENT_LIST_DIR}/pack.sh)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${CMAKE_BINARY_DIR}/README.txt
  NEWLINE_STYLE CRLF)

# The texts from the libraries' own sources (scripts/install-windows-deps.sh keeps them), then
# those of what comes from this machine's packages: the compiler's runtime (libstdc++, libgcc)
# and the fonts built into the window, each as its Debian copyright file.
file(GLOB chirpex_licences ${CHIRPEX_WINDOWS_PREFIX}/licences/*.txt)
set(chirpex_host_licences
  "${PROJECT_SOURCE_DIR}/COPYING|chirpex-COPYING.txt"
  "/usr/share/doc/gcc-mingw-w64-base/copyright|GCC-runtime-debian-copyright.txt")
if(CHIRPEX_WINDOW)
  list(APPEND chirpex_host_licences
    "/usr/share/doc/fonts-dejavu-core/copyright|DejaVu-fonts-debian-copyright.txt")
else()
  # The command line alone links none of the window's libraries.
  list(FILTER chirpex_licences EXCLUDE REGEX "/(SDL2|ImGui|FreeType)-[^/]*$")
endif()
foreach(pair IN LISTS chirpex_host_licences)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 name)
  configure_file(${from} ${CMAKE_BINARY_DIR}/licences/${name} COPYONLY)
  list(APPEND chirpex_licences ${CMAKE_BINARY_DIR}/licences/${name})
endforeach()
list(SORT chirpex_licences)

# Which archives the linker took into the program, for scripts/check-windows-downloads.sh to find a
# licence text for each; the program is defined later, in src/.
cmake_language(DEFER CALL target_link_options chirpex PRIVATE
  "LINKER:-Map=${CMAKE_BINARY_DIR}/chirpex.map")

# Made again at every pack: its times come from the last commit, which moves without the files.
add_custom_target(windows_stage
  COMMAND ${chirpex_pack} stage ${CHIRPEX_STAGE} $<TARGET_FILE:chirpex> ${CMAKE_BINARY_DIR}/README.txt
    ${chirpex_licences}
  DEPENDS chirpex
  COMMENT "Staging ${CHIRPEX_STAGE}"
  VERBATIM)
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CHIRPEX_DIST_DIR}
  COMMAND ${chirpex_pack} zip ${CHIRPEX_STAGE} ${CHIRPEX_DIST_DIR}/${CHIRPEX_PACKAGE_NAME}.zip
  COMMENT "Packing ${CHIRPEX_DIST_DIR}/${CHIRPEX_PACKAGE_NAME}.zip"
  VERBATIM)
add_custom_target(windows_msi
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CHIRPEX_DIST_DIR}
  COMMAND ${chirpex_pack} msi ${CHIRPEX_STAGE} ${CHIRPEX_DIST_DIR}/${CHIRPEX_PACKAGE_NAME}.msi
    ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/src/chirpex.ico
  COMMENT "Packing ${CHIRPEX_DIST_DIR}/${CHIRPEX_PACKAGE_NAME}.msi"
  VERBATIM)
add_dependencies(windows_zip windows_stage)
add_dependencies(windows_msi windows_stage)
add_custom_target(windows_sources
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CHIRPEX_DIST_DIR}
  COMMAND ${chirpex_pack} source ${CHIRPEX_DIST_DIR}/chirpex-${PROJECT_VERSION}-source.tar.gz
    chirpex-${PROJECT_VERSION}
  COMMAND ${chirpex_pack} sources ${CHIRPEX_WINDOWS_PREFIX}/sources
    ${CHIRPEX_DIST_DIR}/chirpex-${PROJECT_VERSION}-windows-sources.tar
    chirpex-${PROJECT_VERSION}-windows-sources
  COMMENT "Packing the sources of chirpex ${PROJECT_VERSION} and of the libraries in chirpex.exe"
  VERBATIM)
add_custom_target(windows_dist)
add_dependencies(windows_dist windows_zip windows_msi windows_sources)
