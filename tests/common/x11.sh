# Shared by the tests that run the real game: a scratch run folder, an X server of the test's
# own, the game window's keys and pictures, waits. Sourced with `exe`, `game` and `work` set;
# `tag` starts the messages of fail (desktop when unset).

# Absolute, since make_run_folder leaves the current folder.
work=$(realpath -m "$work")

fail() {
  echo "${tag:-desktop}: $*" >&2
  exit 1
}

# A fresh copy of the run folder in $work/run, made current; windowed.
make_run_folder() {
  mkdir -p "$work"
  rm -rf "$work/run"
  cp -R "$game" "$work/run"
  mkdir -p "$work/run/dat"
  : > "$work/run/dat/window.dat"
  cd "$work/run" || fail "no run folder"
}

# What every file of the run folder holds, to tell that nothing was written.
folder_digest() {
  (cd "$work/run" && find . -type f -exec md5sum {} + | sort -k 2)
}

now_ms() {
  date +%s%3N
}

# Waits up to $2 seconds for process $1 to end; its exit status in $ended_status, the time it
# took in $ended_ms. False when it is still running.
wait_end() {
  pid=$1
  start=$(now_ms)
  limit=$(( $2 * 1000 ))
  while kill -0 "$pid" 2>/dev/null; do
    if [ $(( $(now_ms) - start )) -gt "$limit" ]; then
      return 1
    fi
    sleep 0.02
  done
  ended_ms=$(( $(now_ms) - start ))
  wait "$pid"
  ended_status=$?
  return 0
}

# Fails with message $1 and the game's log once the game in $game_pid has ended.
still_running() {
  kill -0 "$game_pid" 2>/dev/null && return 0
  cat "$work/game.log" >&2
  fail "$1"
}

# An X server on a display nobody else uses; DISPLAY names it. With "wm", openbox as well.
start_x() {
  mkdir -p "$work"
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  DISPLAY=:$(head -n 1 "$work/display")
  export DISPLAY
  wm_pid=""
  if [ "${1:-}" = wm ]; then
    openbox --sm-disable > "$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 1 200); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.05
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "openbox did not start"
  fi
}

# Whatever the test started goes with it.
clean_up() {
  [ -n "${game_pid:-}" ] && kill -9 "$game_pid" 2>/dev/null
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  return 0
}
trap clean_up EXIT

# The id (decimal) of a window titled exactly $1; empty when there is none. Read from the
# window tree, since SDL's message box names itself in UTF-8 only.
window_named() {
  id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$1\": (" | head -n 1 | awk '{print $1}')
  [ -n "$id" ] && echo $((id))
  return 0
}

# Waits up to $2 seconds for a window titled exactly $1; its id in $found.
wait_window() {
  found=""
  for _ in $(seq 1 $(( $2 * 20 ))); do
    found=$(window_named "$1")
    [ -n "$found" ] && return 0
    if [ -n "${game_pid:-}" ] && ! kill -0 "$game_pid" 2>/dev/null; then
      return 1
    fi
    sleep 0.05
  done
  return 1
}

# The game from the current folder in a real X11 window, with any NAME=value given added to
# its environment; waits up to $1 seconds for its window. The process in $game_pid, the
# window in $win, the output in $work/game.log.
open_game() {
  limit_s=$1
  shift
  env SDL_VIDEODRIVER=x11 "$@" "$exe" > "$work/game.log" 2>&1 &
  game_pid=$!
  wait_window "Vendrasco: Quarvend" "$limit_s" || { cat "$work/game.log" >&2; fail "no game window"; }
  win=$found
}

# The window in $win gets the focus; then key $1, pressed as a user would; or its picture as
# the screen shows it, into file $1.
focus() {
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
}
press() {
  focus
  sleep 0.3
  xdotool key --clearmodifiers "$1"
}
dump() {
  xwd -silent -id "$win" > "$1" || fail "xwd failed: $1"
}

# Waits up to $2 seconds for no window titled exactly $1 to be left.
wait_gone() {
  for _ in $(seq 1 $(( $2 * 20 ))); do
    [ -z "$(window_named "$1")" ] && return 0
    sleep 0.05
  done
  return 1
}

# Under a window manager: client windows bottom to top, and the focused one; decimal ids.
stacking() {
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g' |
    for id in $(cat); do echo $((id)); done
}
active() {
  id=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //; s/,.*//')
  echo $((id))
}
