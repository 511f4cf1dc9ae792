# SPDX-License-Identifier: GPL-2.0-or-later
# dist/chirpex-<version>-windows-x86_64.zip: the program, its README and the licence texts of
# the libraries inside it, taken from their sources by scripts/install-windows-deps.sh.
set(CHIRPEX_ZIP_NAME chirpex-${PROJECT_VERSION}-windows-x86_64)
set(CHIRPEX_ZIP_STAGE ${CMAKE_BINARY_DIR}/${CHIRPEX_ZIP_NAME})
set(CHIRPEX_DIST_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "Where the Windows zip is written")
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${CMAKE_BINARY_DIR}/README.txt
  NEWLINE_STYLE CRLF)
file(GLOB CHIRPEX_LIBRARY_LICENCES ${CHIRPEX_WINDOWS_PREFIX}/licences/*.txt)
file(GLOB CHIRPEX_OWN_LICENCE ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/COPYING)
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CHIRPEX_ZIP_STAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CHIRPEX_ZIP_STAGE}/licences ${CHIRPEX_DIST_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:chirpex> ${CMAKE_BINARY_DIR}/README.txt
    ${CHIRPEX_ZIP_STAGE}/
  COMMAND ${CMAKE_COMMAND} -E copy ${CHIRPEX_LIBRARY_LICENCES} ${CHIRPEX_OWN_LICENCE}
    ${CHIRPEX_ZIP_STAGE}/licences/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CHIRPEX_DIST_DIR}/${CHIRPEX_ZIP_NAME}.zip
  COMMAND ${CMAKE_COMMAND} -E tar cf ${CHIRPEX_DIST_DIR}/${CHIRPEX_ZIP_NAME}.zip --format=zip
    ${CHIRPEX_ZIP_NAME}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS chirpex
  COMMENT "Packing ${CHIRPEX_DIST_DIR}/${CHIRPEX_ZIP_NAME}.zip"
  VERBATIM)
