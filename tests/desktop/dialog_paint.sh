#!/bin/sh
# Under a window manager, from a window and from full screen, the paused game window behind
# Select Device (Ctrl+F2) shows the still main menu it showed before (from full screen: the
# one it shows after Escape), once the dialog is moved off it and the window is exposed again.
# usage: dialog_paint.sh <quarvend> <run folder> <scratch folder>
set -u
exe=$(realpath "$1") game=$(realpath "$2") work=$3
. "$(dirname "$0")/../common/x11.sh"

# The game window's pixels as the screen shows them, into file $1.
picture() {
  xwd -id "$main" -silent > "$1" 2>/dev/null
}
# The absolute top and bottom of window $1's client area.
top_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}'
}
bottom_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left Y/ {y = $4} /Height/ {h = $2} END {print y + h}'
}
# Waits up to $1 seconds for two pictures of the game window in a row to be equal; the last
# one in $work/still.xwd.
wait_still() {
  picture "$work/still.xwd"
  for _ in $(seq 1 $(( $1 * 5 ))); do
    sleep 0.2
    picture "$work/next.xwd"
    cmp -s "$work/still.xwd" "$work/next.xwd" && return 0
    mv "$work/next.xwd" "$work/still.xwd"
  done
  return 1
}

start_x wm
for mode in window "full screen"; do
  make_run_folder
  [ "$mode" = window ] || rm -f dat/window.dat
  # The pointer stays off the menu, so that no label is lit.
  xdotool mousemove 0 0
  open_game 30 SDL_AUDIODRIVER=dummy
  main=$win
  sleep 2
  xdotool windowfocus --sync "$main"
  # The logo gives way to the title, the title to the main menu.
  xdotool key space
  sleep 1
  xdotool key space
  wait_still 20 || fail "$mode: the main menu never stood still"
  mv "$work/still.xwd" "$work/menu.xwd"

  xdotool windowfocus --sync "$main"
  xdotool key --clearmodifiers ctrl+F2
  wait_window "Select Device" 10 || { cat "$work/game.log" >&2; fail "Ctrl+F2 opened no dialog"; }
  dialog=$found
  # Centred on the game window, the dialog covers the menu's labels: it goes below the game
  # window (centred on the 1280 x 1024 screen), asked again until the window manager, still
  # placing it, lets it go there.
  for _ in $(seq 1 50); do
    [ "$(top_of "$dialog")" -gt "$(bottom_of "$main")" ] && break
    xdotool windowmove "$dialog" 0 840
    sleep 0.1
  done
  [ "$(top_of "$dialog")" -gt "$(bottom_of "$main")" ] || fail "$mode: the dialog did not move"
  # The repaint follows the exposure within a dialog frame; a second is slack.
  sleep 1
  wait_still 10 || fail "$mode: the game window behind the dialog did not stand still"
  mv "$work/still.xwd" "$work/under.xwd"

  xdotool key Escape
  wait_gone "Select Device" 2 || fail "$mode: Escape did not close the dialog"
  wait_still 10 || fail "$mode: the menu did not stand still after the dialog"
  mv "$work/still.xwd" "$work/after.xwd"
  if [ "$mode" = window ]; then
    cmp -s "$work/menu.xwd" "$work/after.xwd" ||
      fail "$mode: the menu after the dialog differs from the menu before it"
    allowed=0
  else
    # The last full-screen frame holds the game's own cursor, a 32 x 32 sprite.
    cp "$work/after.xwd" "$work/menu.xwd"
    allowed=$(( 32 * 32 * 4 ))
  fi
  [ "$(wc -c < "$work/under.xwd")" = "$(wc -c < "$work/menu.xwd")" ] &&
    [ "$(cmp -l "$work/menu.xwd" "$work/under.xwd" | wc -l)" -le "$allowed" ] ||
    fail "$mode: behind the dialog the game window does not show the menu (see $work/under.xwd)"
  echo "desktop: $mode: behind the dialog the game window shows the menu"
  kill -TERM "$game_pid"
  wait_end "$game_pid" 5 || fail "$mode: SIGTERM: still running after five seconds"
  game_pid=""
done
