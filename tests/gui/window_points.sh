# SPDX-License-Identifier: GPL-2.0-or-later
# Points of the window at its opening size (1220 by 800), with the demo's encoding on view, as
# "x y" for xdotool: read by the window's tests on Linux and by the Windows program's under wine.
save='375 378'
play='450 378'
encode='392 251'
frame_length='55 243'
