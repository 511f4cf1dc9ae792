# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the build tree BUILD into the fresh prefix PREFIX and starts PREFIX/bin/chirpex
# without arguments and without a display; its standard error must hold EXPECT and its status
# be 1. Only the install rules put the module where the program looks, so a module folder or
# name that the two disagree on shows here.
include(${CMAKE_CURRENT_LIST_DIR}/install_into.cmake)
chirpex_install_into(${BUILD} ${PREFIX})
# The build tree's modules stay where they are, so the program cannot borrow them: it runs from
# the prefix, and the build tree is nowhere on its way.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
    ${PREFIX}/bin/chirpex
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
file(REMOVE_RECURSE ${PREFIX})
string(FIND "${err}" "${EXPECT}" found)
if(NOT status EQUAL 1 OR found EQUAL -1 OR NOT out STREQUAL "")
  message(FATAL_ERROR "installed chirpex: status ${status}, standard output '${out}', "
    "standard error '${err}'; expected status 1 and '${EXPECT}'")
endif()
