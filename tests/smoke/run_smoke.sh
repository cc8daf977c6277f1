#!/bin/sh
# Runs the game in a real X11 window under Xvfb and openbox with dat\window.dat, dumps
# its window after a few seconds and checks the dump; then goes on to the main menu,
# dumps it, switches to full screen and back with Alt+Enter twice, dumping the full
# screen between, dumps the window again and compares it with the first menu dump; then
# picks "Fullscreen mode" in Select Device (Ctrl+F2, a new device) and compares the full
# screen with the one of Alt+Enter, opens the dialog again (back in the window), cancels it
# and compares the window with the first menu dump; then closes the game with Alt+X.
# usage: run_smoke.sh <quarvend> <run folder> <frame checker> <scratch folder>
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
  # A real X11 window, whatever driver the headless test run asked for.
  export SDL_VIDEODRIVER=x11
  openbox --sm-disable > openbox.log 2>&1 &
  wm=$!
  for i in $(seq 1 200); do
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
      echo "smoke: the game ended before its window appeared"; cat game.log; exit 91
    fi
    sleep 0.1
  done
  if [ -z "$win" ]; then echo "smoke: no game window"; kill $pid; exit 92; fi
  trap "kill $wm 2>/dev/null" EXIT
  sleep 4
  if ! kill -0 $pid 2>/dev/null; then echo "smoke: the game ended early"; cat game.log; exit 93; fi
  xwd -silent -id "$win" > frame.xwd || { echo "smoke: xwd failed"; kill $pid; exit 94; }
  "$checker" frame.xwd 800 600 || { kill $pid; exit 95; }
  press() {
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    sleep 0.3
    xdotool key --clearmodifiers "$1"
  }
  # Out of the way of the buttons, in a window and in full screen alike.
  xdotool mousemove 0 0
  # Intro, then title; its fade runs on into the menu for five seconds.
  press space
  sleep 1
  press space
  sleep 6
  xwd -silent -id "$win" > menu.xwd || { echo "smoke: xwd failed"; kill $pid; exit 94; }
  "$checker" menu.xwd 800 600 || { kill $pid; exit 95; }
  press alt+Return
  sleep 2
  xwd -silent -id "$win" > full.xwd || { echo "smoke: xwd failed"; kill $pid; exit 94; }
  "$checker" full.xwd 800 600 || { kill $pid; exit 95; }
  press alt+Return
  sleep 2
  if ! kill -0 $pid 2>/dev/null; then echo "smoke: the game ended on Alt+Enter"; cat game.log; exit 97; fi
  xwd -silent -id "$win" > menu_again.xwd || { echo "smoke: xwd failed"; kill $pid; exit 94; }
  "$checker" menu_again.xwd 800 600 menu.xwd || {
    echo "smoke: the main menu changed across Alt+Enter twice"; kill $pid; exit 98; }
  # Select Device: "Fullscreen mode", OK; the device is made again.
  dialog() {
    press ctrl+F2
    box=""
    for i in $(seq 1 100); do
      box=$(xdotool search --name "^Select Device$" 2>/dev/null | head -n 1 || true)
      [ -n "$box" ] && break
      sleep 0.1
    done
    if [ -z "$box" ]; then echo "smoke: Ctrl+F2 opened no dialog"; kill $pid; exit 99; fi
    sleep 1
  }
  dialog
  xdotool mousemove --window "$box" 26 150 click 1
  sleep 0.5
  xdotool mousemove 0 0
  xdotool key Return
  sleep 3
  if ! kill -0 $pid 2>/dev/null; then echo "smoke: the game ended on the new device"; cat game.log; exit 97; fi
  xwd -silent -id "$win" > full_again.xwd || { echo "smoke: xwd failed"; kill $pid; exit 94; }
  "$checker" full_again.xwd 800 600 full.xwd || {
    echo "smoke: the full-screen menu on a new device differs from Alt+Enter'"'"'s"; kill $pid; exit 98; }
  # The dialog again: it runs over the window; cancelled, the window stays.
  dialog
  xdotool key Escape
  sleep 2
  xwd -silent -id "$win" > menu_after.xwd || { echo "smoke: xwd failed"; kill $pid; exit 94; }
  "$checker" menu_after.xwd 800 600 menu.xwd || {
    echo "smoke: the main menu changed after a new device"; kill $pid; exit 98; }
  press alt+x
  for i in $(seq 1 100); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $pid 2>/dev/null; then echo "smoke: Alt+X did not close the game"; kill $pid; exit 96; fi
  wait $pid
  code=$?
  echo "smoke: exit code $code"
  exit $code
' smoke "$exe" "$checker"
