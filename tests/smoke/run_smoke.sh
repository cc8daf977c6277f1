#!/bin/sh
# Runs the game in a real X11 window under Xvfb with dat\window.dat, dumps its
# window after a few seconds, checks the dump and closes the game with Alt+X.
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
  sleep 4
  if ! kill -0 $pid 2>/dev/null; then echo "smoke: the game ended early"; cat game.log; exit 93; fi
  xwd -silent -id "$win" > frame.xwd || { echo "smoke: xwd failed"; kill $pid; exit 94; }
  "$checker" frame.xwd 800 600 || { kill $pid; exit 95; }
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  sleep 0.3
  xdotool key --clearmodifiers alt+x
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
