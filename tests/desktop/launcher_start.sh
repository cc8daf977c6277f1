#!/bin/sh
# The game as a desktop launcher starts it: under a window manager, with neither
# SDL_VIDEODRIVER nor SDL_AUDIODRIVER set, in full screen as a fresh run folder has it. It
# reaches the main menu, whose frame matches the one the same start draws with the drivers
# named (x11, dummy sound), and Alt+X ends it with exit code 0. Where the machine has no
# sound device, the game's own fallback (mixing on a clock) is what runs.
# usage: launcher_start.sh <quarvend> <run folder> <scratch folder> <frame checker>
set -u
exe=$(realpath "$1") game=$(realpath "$2") work=$3 checker=$(realpath "$4")
. "$(dirname "$0")/../common/x11.sh"

# Intro, title, then the main menu once the title's fade has run on into it and two dumps a
# second apart agree; its frame in $work/$1.xwd; then Alt+X and the exit code in
# $ended_status.
play_to_menu() {
  wait_window "Vendrasco: Quarvend" 30 || { cat "$work/game.log" >&2; fail "$1: no game window"; }
  win=$found
  xdotool mousemove 0 0
  for key in space space; do
    press "$key"
    sleep 1
  done
  sleep 4
  dump "$work/$1.xwd"
  settled=""
  for _ in $(seq 1 20); do
    sleep 1
    still_running "$1: the game ended early"
    mv "$work/$1.xwd" "$work/$1.before.xwd"
    dump "$work/$1.xwd"
    if "$checker" "$work/$1.xwd" 800 600 "$work/$1.before.xwd" > /dev/null 2>&1; then
      settled=yes
      break
    fi
  done
  [ -n "$settled" ] || fail "$1: the frame never settled"
  "$checker" "$work/$1.xwd" 800 600 || fail "$1: no drawn frame"
  press alt+x
  wait_end "$game_pid" 10 || fail "$1: Alt+X did not end the game"
  game_pid=""
}

start_x wm
make_run_folder
rm -f dat/window.dat
# QUARVEND_DEBUG only sends the debug lines to standard error: they say which sound path ran.
env -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER -u WAYLAND_DISPLAY QUARVEND_DEBUG=1 \
  "$exe" > "$work/game.log" 2>&1 &
game_pid=$!
play_to_menu launcher
[ "$ended_status" -eq 0 ] || { cat "$work/game.log" >&2; fail "launcher: exit code $ended_status"; }
sound=$(grep -m 1 -E '^music: no sound (device|output)' "$work/game.log" || true)
echo "desktop: launcher start: main menu reached, exit code 0; sound: ${sound:-a sound device}"

make_run_folder
rm -f dat/window.dat
env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$exe" > "$work/game.log" 2>&1 &
game_pid=$!
play_to_menu named
[ "$ended_status" -eq 0 ] || fail "named drivers: exit code $ended_status"
"$checker" "$work/launcher.xwd" 800 600 "$work/named.xwd" ||
  fail "the launcher start's main menu differs from the one drawn with the drivers named"
