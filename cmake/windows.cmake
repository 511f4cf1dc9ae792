# SPDX-License-Identifier: GPL-2.0-or-later
# What the Windows program needs beyond the portable build.

# One file that runs on any Windows: libstdc++, libgcc's unwinder and winpthread go inside.
add_link_options(-static)
# The same bytes from every build of one commit: no build folder in the program (the source's
# own names instead, the build folder's last since it lies inside the source), and no link time
# in its header (ld would take SOURCE_DATE_EPOCH, but only where it is set).
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")
add_link_options(-Wl,--no-insert-timestamp)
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
  set(packer ${PROJECT_SOURCE_DIR}/packaging/windows/png-to-ico.py)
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

# The downloads made from the program: packaging/windows/.
include(${PROJECT_SOURCE_DIR}/packaging/windows/packages.cmake)
