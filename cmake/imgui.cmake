# SPDX-License-Identifier: GPL-2.0-or-later
# Dear ImGui compiled from Debian's source package (scripts/install-imgui-source.sh unpacks it):
# Debian's libimgui-dev has 16-bit characters, in which a typed emoji cannot survive. The core,
# imgui_stdlib and the SDL2 and OpenGL 3 back ends go into one static library, built as Debian
# builds its own: stb_truetype and stb_rect_pack come from libstb-dev.
set(CHIRPEX_IMGUI_SOURCE /opt/chirpex-imgui-source/imgui CACHE PATH
  "Debian's source of Dear ImGui, unpacked by scripts/install-imgui-source.sh")
if(NOT EXISTS ${CHIRPEX_IMGUI_SOURCE}/imgui.h OR NOT EXISTS ${CHIRPEX_IMGUI_SOURCE}/misc/cpp/imgui_stdlib.cpp)
  message(FATAL_ERROR "No Dear ImGui source in ${CHIRPEX_IMGUI_SOURCE}: run scripts/install-deps.sh "
    "(or scripts/install-imgui-source.sh), or set CHIRPEX_IMGUI_SOURCE")
endif()
file(STRINGS ${CHIRPEX_IMGUI_SOURCE}/imgui.h _chirpex_imgui_version REGEX "^#define IMGUI_VERSION ")
if(NOT _chirpex_imgui_version MATCHES "\"1\\.86\"")
  message(FATAL_ERROR "${CHIRPEX_IMGUI_SOURCE} holds Dear ImGui ${_chirpex_imgui_version}, not 1.86")
endif()
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

set(_imgui ${CHIRPEX_IMGUI_SOURCE})
add_library(chirpex_imgui STATIC
  ${_imgui}/imgui.cpp
  ${_imgui}/imgui_draw.cpp
  ${_imgui}/imgui_tables.cpp
  ${_imgui}/imgui_widgets.cpp
  ${_imgui}/misc/cpp/imgui_stdlib.cpp
  ${_imgui}/backends/imgui_impl_sdl.cpp
  ${_imgui}/backends/imgui_impl_opengl3.cpp
)
# Every user agrees with the library on the width of a character.
target_compile_definitions(chirpex_imgui PUBLIC IMGUI_USE_WCHAR32
  PRIVATE IMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION "IMGUI_STB_RECT_PACK_FILENAME=<stb/stb_rect_pack.h>"
  IMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION "IMGUI_STB_TRUETYPE_FILENAME=<stb/stb_truetype.h>")
target_include_directories(chirpex_imgui SYSTEM PUBLIC ${_imgui} ${_imgui}/misc/cpp)
# The library's own code is not held to this project's warnings.
target_compile_options(chirpex_imgui PRIVATE -w)
target_link_libraries(chirpex_imgui PUBLIC PkgConfig::STB PRIVATE SDL2::SDL2 ${CMAKE_DL_LIBS})
# It goes into the window's module.
set_target_properties(chirpex_imgui PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Nor to its sanitizers, as the library Debian ships is not: its OpenGL loader fills a union of
# 54 function pointers through an array member declared with 53, which the bounds check reports
# although every store stays inside the union.
if(CHIRPEX_SANITIZE)
  target_compile_options(chirpex_imgui PRIVATE -fno-sanitize=all)
endif()
