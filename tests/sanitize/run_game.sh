#!/bin/sh
# The sanitized game headless from a copy of its run folder: it must run through the intro
# and the title onto the main menu, end on SIGTERM with code 0 and leave no sanitizer report.
# Mesa's software driver is unloaded before the leak check at exit, so its leaks show no
# module and lsan.supp cannot name them: a leak fails the run only when one of its frames
# lies in the program's own sources.
# usage: run_game.sh <quarvend> <run folder> <scratch folder> [seconds]
set -u
exe=$(realpath "$1") game=$(realpath "$2") work=$3 seconds=${4:-30} tag="sanitized game"
. "$(dirname "$0")/../common/x11.sh"
make_run_folder
log="$work/game.log"
env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QUARVEND_DEBUG=1 \
  LSAN_OPTIONS="${LSAN_OPTIONS:-}:exitcode=0" "$exe" > "$log" 2>&1 &
game_pid=$!
sleep "$seconds"
if ! kill -0 "$game_pid" 2>/dev/null; then
  wait "$game_pid"
  echo "sanitized game: ended by itself ($?) within $seconds s; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
kill -TERM "$game_pid"
wait_end "$game_pid" 20 || fail "still running 20 s after SIGTERM"
game_pid=""
code=$ended_status
# Leak records that reach the program's own sources.
own_leaks=$(awk '/^(Direct|Indirect) leak/ { if (own) n++; own = 0; inleak = 1; next }
                 inleak && /\/src\// { own = 1 }
                 /^SUMMARY/ { inleak = 0 }
                 END { if (own) n++; print n + 0 }' "$log")
if [ "$code" -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer)|runtime error:' "$log" ||
   [ "$own_leaks" -gt 0 ]; then
  echo "sanitized game: exit code $code, $own_leaks leaks in the program's code; in $log:" >&2
  grep -nE -A 12 'Sanitizer|runtime error:' "$log" | head -n 80 >&2
  exit 1
fi
echo "sanitized game: $seconds s through the intro onto the menu, ended cleanly"
