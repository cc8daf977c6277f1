#!/bin/sh
# Starts the game on copies of the run folder with one content file missing or damaged.
# Without the language text (or with one cut short), a font picture or the quad mesh it
# must show one error box naming the file (headless, the box's text goes to standard error)
# and end with a non-zero code, as when the graphics cannot be opened; with another picture
# missing, or a text left empty, it must keep running.
# usage: run_content_faults.sh <quarvend> <run folder> <scratch folder>
set -eu
exe=$(realpath "$1")
game=$(realpath "$2")
work=$3
title="Vendrasco: Quarvend"
failures=0

fresh() {
  rm -rf "$work"
  mkdir -p "$work"
  cp -R "$game"/. "$work"/
  mkdir -p "$work/dat"
  : > "$work/dat/window.dat"
}

# case name, then the one box line expected (its first line); the folder is prepared by
# the caller, and $env may name environment settings for the run.
expect_box() {
  name=$1 line=$2
  code=0
  (cd "$work" && timeout 30 env ${env:-} "$exe" > out.log 2> err.log) || code=$?
  boxes=$(grep -c "^$title: " "$work/err.log" || true)
  if [ "$code" -eq 0 ] || [ "$code" -eq 124 ]; then
    echo "FAIL $name: exit code $code"; failures=$((failures + 1))
  elif [ "$boxes" -ne 1 ] || ! grep -qxF "$title: $line" "$work/err.log"; then
    echo "FAIL $name: expected one box \"$line\", got:"; cat "$work/err.log"
    failures=$((failures + 1))
  else
    echo "ok   $name: exit code $code, \"$line\""
  fi
}

fresh; rm "$work/english.txt"
expect_box "language file missing" "english.txt is missing"

fresh; printf 'SID0 no quotes at all\r\n' > "$work/english.txt"
expect_box "language file without texts" "english.txt is not a language file"

fresh; printf 'german.txt\r\n' > "$work/lang.txt"; : > "$work/german.txt"
expect_box "language named by lang.txt empty" "german.txt is not a language file"

fresh; rm "$work/interface/Font1E.tga"
expect_box "large font missing" "interface/Font1E.tga is missing"

fresh; printf 'not a picture' > "$work/interface/Font1G.tga"
expect_box "small font damaged" "interface/Font1G.tga is not a readable picture"

# 411 texts where the screens show texts up to number 411.
fresh; head -n 411 "$game/english.txt" > "$work/english.txt"
expect_box "language file cut short" "english.txt is cut short (411 texts, the game needs 412)"

fresh; rm "$work/xdata/dummy.x"
expect_box "quad mesh missing" "xdata/dummy.x is missing"

fresh; head -c 150 "$game/xdata/dummy.x" > "$work/xdata/dummy.x"
expect_box "quad mesh damaged" "xdata/dummy.x is not a readable mesh"

# A driver too old for the game: the graphics cannot be opened.
fresh; env="MESA_GL_VERSION_OVERRIDE=2.0"
expect_box "graphics not opened" "Could not initialize Direct3D. You may"
env=""

# case name; the folder is prepared by the caller. The game must run on without a box.
expect_running() {
  name=$1
  (cd "$work" && exec "$exe" > out.log 2> err.log) &
  pid=$!
  sleep 3
  if kill -0 $pid 2>/dev/null; then
    kill $pid; wait $pid || true
    if grep -q "^$title: " "$work/err.log"; then
      echo "FAIL $name: a box was shown"; cat "$work/err.log"
      failures=$((failures + 1))
    else
      echo "ok   $name: still running"
    fi
  else
    echo "FAIL $name: the game ended"; cat "$work/err.log"
    failures=$((failures + 1))
  fi
}

# Any other missing picture keeps the behaviour of its loader: the game runs on.
fresh; rm "$work/textures/blocktex.jpg" "$work/interface/title.jpg"
expect_running "other picture missing"

# Texts left empty keep their numbers: the file is whole, the labels are empty.
fresh; sed 's/^\(SID040[0-9]\|SID0411\) ".*"/\1 ""/' "$game/english.txt" > "$work/english.txt"
expect_running "last texts left empty"

exit $failures
