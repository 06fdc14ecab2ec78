#!/usr/bin/env bash
# A picture of every dialog and window of the program as a user sees it: under Xvfb with the
# openbox window manager (frames and titles included), on a small demo data folder with groups,
# holders and a week of reads. The program runs each command of its window in turn
# (`horalog --dialog-pictures DIR`) and writes NN-<command>.png for whatever comes up.
# Usage: scripts/dialog-pictures.sh [FOLDER]   (default: build/dialog-pictures)
# Needs build/horalog (or HORALOG_BIN_DIR), Xvfb, openbox and sqlcipher (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/dialog-pictures}")
bin=${HORALOG_BIN_DIR:-$PWD/build}
work=$(mktemp -d)
xvfb="" wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to the file.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "dialog-pictures: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run HOME=$work
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

data=$work/data
# The first start creates the data folder and both databases.
"$bin/horalog" --data "$data" --screenshot "$work/first.png" >/dev/null
cat >"$work/holders.csv" <<'CSV'
CARDNO,NAME,GROUP,MEMO,COM1,COM2
1001001,Alice Martin,OFFICE,Sales,1,1
1001002,Bruno Keller,WORKSHOP,Night shift,1,0
1001003,Maximilian Rosen,RECEPTION,Front desk,1,1
1001004,Daniel Novak,WORKSHOP,,0,1
CSV
"$bin/horalog" --data "$data" holders import "$work/holders.csv" >/dev/null
# A week of reads: IN at about 8:55 on COM1, OUT at about 17:35 on COM2, every holder.
{
  echo "PRAGMA key='mqzr';"
  for day in 7 6 5 4 3 2 1; do
    for card in 1001001 1001002 1001003 1001004; do
      echo "INSERT INTO recorder (SYSTIME, CARDNO, MODE, READER) VALUES
        (julianday('now', 'localtime', 'start of day', '-$day days', '+8 hours', '+$((card % 7 + 50)) minutes') - 2415018.5, $card, 1, 1),
        (julianday('now', 'localtime', 'start of day', '-$day days', '+17 hours', '+$((card % 5 + 30)) minutes') - 2415018.5, $card, 2, 2);"
    done
  done
  # This morning: what the doors decided (1 admitted, 3 unknown card, 4 no right, 5 outside
  # schedule), so the live log shows refused rows and On Site has people in it.
  today="julianday('now', 'localtime', 'start of day')"
  echo "INSERT INTO recorder (SYSTIME, CARDNO, MODE, READER, LOCK, DECISION) VALUES
    ($today + (8 * 60 + 50) / 1440.0 - 2415018.5, 1001001, 1, 1, 1, 1),
    ($today + (8 * 60 + 55) / 1440.0 - 2415018.5, 1001002, 1, 1, 0, 5),
    ($today + (9 * 60 + 1) / 1440.0 - 2415018.5, 1001003, 1, 1, 1, 1),
    ($today + (9 * 60 + 10) / 1440.0 - 2415018.5, 1001004, 1, 1, 0, 4),
    ($today + (9 * 60 + 12) / 1440.0 - 2415018.5, 4242, 1, 1, 0, 3),
    ($today + (9 * 60 + 30) / 1440.0 - 2415018.5, 1001001, 2, 2, 2, 1);"
} | sqlcipher "$data/attend.mdb" >/dev/null

mkdir -p "$out" && rm -f "$out"/[0-9]*-*.png
timeout 900 "$bin/horalog" --data "$data" --dialog-pictures "$out"
count=$(find "$out" -name '*.png' | wc -l)
echo "$count pictures in $out"
[ "$count" -ge 20 ] || { echo "dialog-pictures: too few pictures" >&2; exit 1; }
