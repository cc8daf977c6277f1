#!/bin/sh
# Runs the game into each of its early exits under strace and checks that every thread
# it started had ended when the process called exit_group: without a display, without
# its language file, and with a graphics driver too old, so that Open fails before the
# game's window exists; and, for the normal end, closed by a stop signal while it runs in a
# window under Xvfb.
# usage: run_early_exits.sh <quarvend> <run folder> <scratch folder>
set -eu
exe=$(realpath "$1")
game=$(realpath "$2")
work=$3
failures=0

rm -rf "$work"
mkdir -p "$work"
cp -R "$game"/. "$work/run"
cp -R "$game"/. "$work/nolang"
rm "$work/nolang/english.txt"

# case name, seconds before a stop signal (0: none), folder, then the command (its
# environment changes, and xvfb-run before them for a window)
check() {
  name=$1 stopAfter=$2 folder=$3
  shift 3
  log="$work/$(echo "$name" | tr ' ' _).strace"
  rm -f "$log"
  code=0
  (cd "$folder" && exec timeout 60 "$@" strace -f -qq -o "$log" -e trace=clone,clone3,exit,exit_group \
     "$exe" > /dev/null 2>&1) &
  runner=$!
  if [ "$stopAfter" -gt 0 ]; then
    sleep "$stopAfter"
    # The first line of the log is the game's own.
    game=$(head -n 1 "$log" 2>/dev/null | cut -d' ' -f1)
    [ -n "$game" ] && kill -TERM "$game"
  fi
  wait $runner || code=$?
  # Threads are the clones with CLONE_THREAD; a message box's own process is not one.
  alive=$(awk '
    NR == 1 { main = $1 }
    /CLONE_THREAD/ && /= [0-9]+$/ { started[$NF] = 1 }
    /<\.\.\. clone3? resumed>/ && /= [0-9]+$/ { started[$NF] = 1 }
    $2 ~ /^exit\(/ || ($2 == "<..." && $3 == "exit") { ended[$1] = 1 }
    $1 == main && $2 ~ /^exit_group\(/ {
      for (t in started) if (!(t in ended)) list = list " " t
      print (list == "" ? "none" : list); found = 1; exit
    }
    END { if (!found) print "no exit_group" }' "$log")
  if [ "$code" -eq 124 ]; then
    echo "FAIL $name: still running after 60 s"; failures=$((failures + 1))
  elif [ "$alive" != none ]; then
    echo "FAIL $name: threads alive at exit_group: $alive (strace log $log)"; failures=$((failures + 1))
  else
    echo "ok   $name: exit code $code, every thread ended before exit_group"
  fi
}

check "no display" 0 "$work/run" env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER
check "language file missing" 0 "$work/nolang" env SDL_VIDEODRIVER=offscreen
check "Open fails before the window" 0 "$work/run" env SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=2.0
check "closed by a stop signal" 4 "$work/run" xvfb-run -a -s "-screen 0 1280x1024x24" env SDL_VIDEODRIVER=x11

exit $failures
