#!/bin/sh
# The stop signals' other cases, headless on the intro: a second SIGTERM or SIGINT that comes
# while the first is being handled ends the game at once, by that signal; a signal the parent
# set to be ignored stays ignored, and the other one still closes the game. Nothing in the run
# folder is written.
# usage: signal_cases.sh <quarvend> <run folder> <scratch folder>
set -u
exe=$(realpath "$1") game=$(realpath "$2") work=$3
. "$(dirname "$0")/../common/x11.sh"

signal_number() { case $1 in INT) echo 2 ;; TERM) echo 15 ;; esac; }

# True when field $2 of process $1's status (SigCgt, SigIgn, SigPnd, ShdPnd) has signal $3.
# Read with the shell alone, so that a poll takes no new process.
has_signal() {
  bit=$(( 1 << ($(signal_number "$3") - 1) ))
  while read -r key value; do
    if [ "$key" = "$2:" ]; then
      [ $(( 0x$value & bit )) -ne 0 ]
      return
    fi
  done < "/proc/$1/status"
  return 1
}

# Waits up to $2 seconds until the game catches SIG$1, then lets the intro start.
wait_handlers() {
  for _ in $(seq 1 $(( $2 * 50 ))); do
    if has_signal "$game_pid" SigCgt "$1" 2>/dev/null; then
      sleep 2
      still_running "the game ended on its own"
      return 0
    fi
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.02
  done
  cat "$work/game.log" >&2
  fail "the game never caught SIG$1"
}

# Both signals are sent as soon as the first is no longer pending, that is, once the game has
# taken it; the close it starts lasts far longer than that. The same signal twice would
# otherwise merge into one.
for pair in "TERM TERM" "TERM INT" "INT INT" "INT TERM"; do
  set -- $pair
  make_run_folder
  before=$(folder_digest)
  env --default-signal=INT SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    "$exe" > "$work/game.log" 2>&1 &
  game_pid=$!
  wait_handlers TERM 20
  kill -"$1" "$game_pid"
  while has_signal "$game_pid" ShdPnd "$1" 2>/dev/null || has_signal "$game_pid" SigPnd "$1" 2>/dev/null; do
    :
  done
  kill -"$2" "$game_pid" 2>/dev/null
  wait_end "$game_pid" 1 || fail "SIG$1 then SIG$2: still running after a second"
  game_pid=""
  want=$(( 128 + $(signal_number "$2") ))
  [ "$ended_status" -eq "$want" ] ||
    fail "SIG$1 then SIG$2: exit status $ended_status, not $want (ended by SIG$2)"
  [ "$before" = "$(folder_digest)" ] || fail "SIG$1 then SIG$2: the run folder changed"
  echo "desktop: SIG$1 then SIG$2 ended the game by SIG$2 in ${ended_ms} ms"
done

# `trap '' SIG` as a parent shell sets it: the game inherits the signal ignored.
for ignored in INT TERM; do
  other=INT
  [ "$ignored" = INT ] && other=TERM
  make_run_folder
  before=$(folder_digest)
  (
    trap '' "$ignored"
    # A background job also starts with SIGINT ignored; only the ignored one stays so.
    if [ "$ignored" = INT ]; then
      exec env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$exe"
    else
      exec env --default-signal=INT SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$exe"
    fi
  ) > "$work/game.log" 2>&1 &
  game_pid=$!
  wait_handlers "$other" 20
  has_signal "$game_pid" SigIgn "$ignored" || fail "SIG$ignored ignored by the parent: the game handles it"
  kill -"$ignored" "$game_pid"
  sleep 1.5
  kill -0 "$game_pid" 2>/dev/null || fail "SIG$ignored ignored by the parent: it ended the game"
  kill -"$other" "$game_pid"
  wait_end "$game_pid" 1 || fail "SIG$ignored ignored, then SIG$other: still running after a second"
  game_pid=""
  [ "$ended_status" -eq 0 ] || fail "SIG$ignored ignored, then SIG$other: exit status $ended_status"
  [ "$before" = "$(folder_digest)" ] || fail "SIG$ignored ignored: the run folder changed"
  echo "desktop: SIG$ignored ignored by the parent stayed ignored; SIG$other closed the game"
done
