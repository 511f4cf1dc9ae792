# SPDX-License-Identifier: GPL-2.0-or-later
# How many jobs the scripts build, test and compile libraries with, sourced by each of them:
# CHIRPEX_JOBS when set, otherwise one per processor.
jobs="${CHIRPEX_JOBS:-$(nproc)}"
