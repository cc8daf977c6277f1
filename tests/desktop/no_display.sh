#!/bin/sh
# Without a display the game says so in one line and ends at once, with no window and no box.
# usage: no_display.sh <quarvend> <run folder> <scratch folder>
set -u
exe=$(realpath "$1") game=$(realpath "$2") work=$3
. "$(dirname "$0")/../common/x11.sh"
make_run_folder
before=$(folder_digest)

# Also with a sound library that finds no sound set-up, which would talk on standard error by
# itself.
: > "$work/empty_alsa.conf"
for audio in "SDL_AUDIODRIVER=dummy" "SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=$work/empty_alsa.conf"; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR -u QUARVEND_DEBUG \
    $audio "$exe" > "$work/out.log" 2> "$work/err.log" &
  game_pid=$!
  wait_end "$game_pid" 1 || fail "$audio: still running a second after start"
  [ "$ended_status" -ne 0 ] || fail "$audio: exit code 0 without a display"
  [ "$ended_status" -lt 128 ] || fail "$audio: ended by a signal ($ended_status)"
  lines=$(wc -l < "$work/err.log")
  [ "$lines" -eq 1 ] || { cat "$work/err.log" >&2; fail "$audio: $lines lines on standard error, not one"; }
  grep -q '^no display: ..*' "$work/err.log" || { cat "$work/err.log" >&2; fail "$audio: no 'no display:' line"; }
  [ "$before" = "$(folder_digest)" ] || fail "$audio: the run folder changed"
  echo "desktop: $audio: $(cat "$work/err.log") (exit $ended_status after ${ended_ms} ms)"
done
