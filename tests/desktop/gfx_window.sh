#!/bin/sh
# The present tests of the graphics layer on a real X11 window under a window manager: the
# window and full-screen switches are applied by X after a while, the drawable changes size
# and full screen letter-boxes the back buffer.
# usage: gfx_window.sh <test_gfx> <scratch folder>
set -u
tests=$(realpath "$1") work=$2
. "$(dirname "$0")/../common/x11.sh"

start_x wm
cd "$work" || fail "no scratch folder"
env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$tests" --gtest_filter='PresentPicture.*' ||
  fail "the present tests failed on a real window"
