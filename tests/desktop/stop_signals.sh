#!/bin/sh
# SIGTERM and SIGINT end the game through its close sequence within a second: headless on the
# intro, and under X while the start-up error box waits for a click. Nothing in the run
# folder is written.
# usage: stop_signals.sh <quarvend> <run folder> <scratch folder>
set -u
exe=$(realpath "$1") game=$(realpath "$2") work=$3
. "$(dirname "$0")/../common/x11.sh"

for sig in TERM INT; do
  make_run_folder
  before=$(folder_digest)
  # Background jobs of a script start with SIGINT ignored; the game gets it as a terminal would.
  env --default-signal=INT SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    "$exe" > "$work/game.log" 2>&1 &
  game_pid=$!
  sleep 2.5
  still_running "the game ended on its own"
  kill -"$sig" "$game_pid"
  wait_end "$game_pid" 1 || fail "SIG$sig on the intro: still running after a second"
  game_pid=""
  [ "$ended_status" -eq 0 ] || fail "SIG$sig on the intro: exit status $ended_status"
  [ "$before" = "$(folder_digest)" ] || fail "SIG$sig on the intro: the run folder changed"
  echo "desktop: SIG$sig on the intro ended the game in ${ended_ms} ms"
done

# A driver too old for the game: the start-up error box.
make_run_folder
start_x
before=$(folder_digest)
env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy MESA_GL_VERSION_OVERRIDE=2.0 \
  "$exe" > "$work/game.log" 2>&1 &
game_pid=$!
wait_window "Vendrasco: Quarvend" 20 || { cat "$work/game.log" >&2; fail "no error box"; }
sleep 0.5
kill -0 "$game_pid" 2>/dev/null || fail "the game did not wait for its error box"
kill -TERM "$game_pid"
wait_end "$game_pid" 1 || fail "SIGTERM with the box open: still running after a second"
game_pid=""
[ "$ended_status" -lt 128 ] || fail "SIGTERM with the box open: killed ($ended_status)"
sleep 0.2
[ -z "$(window_named "Vendrasco: Quarvend")" ] || fail "the error box outlived the game"
[ "$before" = "$(folder_digest)" ] || fail "SIGTERM with the box open: the run folder changed"
echo "desktop: SIGTERM with the error box open ended the game in ${ended_ms} ms"
