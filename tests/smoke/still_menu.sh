#!/bin/sh
# The still main menu in a real X11 window under Xvfb, where frames equal to the one shown
# are not drawn again: covering the window with another and taking it away must bring the
# menu back, in a window and in full screen, and so must Alt+Enter both ways.
# usage: still_menu.sh <quarvend> <run folder> <frame checker> <scratch folder>
set -eu
exe=$(realpath "$1")
game=$(realpath "$2")
checker=$(realpath "$3")
work=$4

rm -rf "$work"
mkdir -p "$work"
cp -R "$game"/. "$work"/
mkdir -p "$work/dat"
: > "$work/dat/window.dat"
cd "$work"

exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  exe=$1 checker=$2
  export SDL_VIDEODRIVER=x11
  # A window manager, so that full screen covers the screen and windows stack.
  openbox --sm-disable > openbox.log 2>&1 &
  wm=$!
  for i in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
  "$exe" > game.log 2>&1 &
  pid=$!
  win=""
  for i in $(seq 1 400); do
    win=$(xdotool search --name "^Vendrasco: Quarvend$" 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    if ! kill -0 $pid 2>/dev/null; then
      echo "still_menu: the game ended before its window appeared"; cat game.log; exit 91
    fi
    sleep 0.1
  done
  if [ -z "$win" ]; then echo "still_menu: no game window"; kill $pid; exit 92; fi
  sleep 3
  press() {
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    sleep 0.3
    xdotool key --clearmodifiers "$1"
  }
  dump() {
    xwd -silent -id "$win" > "$1" || { echo "still_menu: xwd failed"; kill $pid; exit 94; }
  }
  # Another window over the game window for a second, then gone: the game window is exposed.
  cover() {
    geometry=$(xwininfo -id "$win" | awk "/Absolute upper-left X/ {x=\$4} /Absolute upper-left Y/ {y=\$4} /Width:/ {w=\$2} /Height:/ {h=\$2} END {print w \"x\" h \"+\" x \"+\" y}")
    xmessage -geometry "$geometry" -bg red -fg red -timeout 1 cover > /dev/null 2>&1 || true
    sleep 1
  }
  same() {
    "$checker" "$1" "$3" "$4" "$2" || { echo "still_menu: $5"; kill $pid; exit 98; }
  }
  xdotool mousemove 0 0
  # Intro, then title; its fade runs on into the menu for five seconds.
  press space
  sleep 1
  press space
  sleep 7
  dump menu.xwd
  "$checker" menu.xwd 800 600 || { kill $pid; exit 95; }
  cover
  dump menu_exposed.xwd
  same menu_exposed.xwd menu.xwd 800 600 "the menu did not come back after the window was covered"
  press alt+Return
  sleep 3
  dump full.xwd
  "$checker" full.xwd 1280 1024 || { kill $pid; exit 95; }
  cover
  dump full_exposed.xwd
  same full_exposed.xwd full.xwd 1280 1024 "the full-screen menu did not come back after it was covered"
  press alt+Return
  sleep 3
  dump menu_again.xwd
  same menu_again.xwd menu.xwd 800 600 "the menu changed across Alt+Enter twice"
  if ! kill -0 $pid 2>/dev/null; then echo "still_menu: the game ended"; cat game.log; exit 97; fi
  press alt+x
  for i in $(seq 1 100); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $pid 2>/dev/null; then echo "still_menu: Alt+X did not close the game"; kill $pid; exit 96; fi
  wait $pid
  code=$?
  kill $wm 2>/dev/null
  exit $code
' still_menu "$exe" "$checker"
