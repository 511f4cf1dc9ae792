# SPDX-License-Identifier: GPL-2.0-or-later
# What the Windows program needs beyond the portable build.

# One file that runs on any Windows: libstdc++, libgcc's unwinder and winpthread go inside.
add_link_options(-static)
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)

if(CHIRPEX_WINDOW)
  # The toolchain re-roots every search into the cross prefix: the fonts built into the window
  # are files of this machine, named here.
  set(CHIRPEX_FONT_SANS /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf CACHE FILEPATH
    "DejaVu Sans, built into the window")
  set(CHIRPEX_FONT_MONO /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf CACHE FILEPATH
    "DejaVu Sans Mono, built into the window")

  # ImGui as scripts/install-windows-deps.sh built it: one static library with its SDL2 and
  # OpenGL 3 back ends and FreeType as its rasteriser, 32-bit characters, headers in one folder.
  # The sources name the back ends' headers by the folder the Linux source keeps them in.
  # A library of 16-bit characters under headers of 32-bit ones would corrupt every text.
  file(STRINGS ${CHIRPEX_WINDOWS_PREFIX}/include/imgui/imconfig.h _chirpex_imgui_wide
    REGEX "^#define IMGUI_USE_WCHAR32")
  if(NOT _chirpex_imgui_wide)
    message(FATAL_ERROR "${CHIRPEX_WINDOWS_PREFIX} holds an ImGui of 16-bit characters: run "
      "scripts/install-windows-deps.sh again")
  endif()
  set(_chirpex_imgui_shim ${CMAKE_BINARY_DIR}/imgui-include)
  foreach(header imgui_impl_sdl.h imgui_impl_opengl3.h)
    file(CONFIGURE OUTPUT ${_chirpex_imgui_shim}/backends/${header}
      CONTENT "#include <${header}>\n" @ONLY)
  endforeach()
  add_library(chirpex_imgui STATIC IMPORTED)
  set_target_properties(chirpex_imgui PROPERTIES
    IMPORTED_LOCATION ${CHIRPEX_WINDOWS_PREFIX}/lib/libimgui.a
    INTERFACE_INCLUDE_DIRECTORIES "${CHIRPEX_WINDOWS_PREFIX}/include/imgui;${_chirpex_imgui_shim}"
    INTERFACE_COMPILE_DEFINITIONS "IMGUI_ENABLE_FREETYPE;IMGUI_USE_WCHAR32"
    INTERFACE_LINK_LIBRARIES "PkgConfig::FREETYPE;SDL2::SDL2;OpenGL::GL;imm32")
endif()

# The program's icon, drawn from the one drawing at the sizes Explorer, the taskbar and the
# window's title bar ask for, each kept as PNG inside the icon file: chirpex.ico in the binary
# folder of the caller, which names it in its resource script. Its path goes into `out`.
find_program(CHIRPEX_RSVG_CONVERT rsvg-convert REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(chirpex_windows_icon out)
  set(drawing ${PROJECT_SOURCE_DIR}/packaging/desktop/chirpex.svg)
  set(packer ${PROJECT_SOURCE_DIR}/cmake/png-to-ico.py)
  set(icon ${CMAKE_CURRENT_BINARY_DIR}/chirpex.ico)
  set(images "")
  set(commands "")
  foreach(size 16 20 24 32 40 48 64 256)
    set(image ${CMAKE_CURRENT_BINARY_DIR}/icon/chirpex-${size}.png)
    list(APPEND images ${image})
    list(APPEND commands COMMAND ${CHIRPEX_RSVG_CONVERT} -w ${size} -h ${size} -o ${image}
      ${drawing})
  endforeach()
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icon
    ${commands}
    COMMAND ${Python3_EXECUTABLE} ${packer} ${icon} ${images}
    DEPENDS ${drawing} ${packer}
    VERBATIM)
  set(${out} ${icon} PARENT_SCOPE)
endfunction()

# dist/chirpex-<version>-windows-x86_64.zip: the program, its README and the licence texts of
# the libraries inside it, taken from their sources by scripts/install-windows-deps.sh.
set(CHIRPEX_ZIP_NAME chirpex-${PROJECT_VERSION}-windows-x86_64)
set(CHIRPEX_ZIP_STAGE ${CMAKE_BINARY_DIR}/${CHIRPEX_ZIP_NAME})
set(CHIRPEX_DIST_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "Where the Windows zip is written")
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows-readme.txt.in ${CMAKE_BINARY_DIR}/README.txt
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
