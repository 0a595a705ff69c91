#!/usr/bin/env bash
# The tenopenno program driven from outside under a private Xvfb: keys with xdotool, the
# clipboard with xclip, and the window title, the files and the log as what is observed.
# Usage: app_under_xvfb.sh <path of the tenopenno executable>
set -u
B=$1
T=$(mktemp -d)
mkdir -p "$T"/{home,run,state,cache,data,bin,docs}
chmod 700 "$T/run"
export HOME=$T/home XDG_RUNTIME_DIR=$T/run XDG_STATE_HOME=$T/state XDG_CACHE_HOME=$T/cache XDG_DATA_HOME=$T/data
export PATH=$T/bin:$PATH SDL_VIDEODRIVER=x11
# A check ran moments ago, so the window starts no background update check (and no network use).
mkdir -p "$T/cache/tenopenno" && date +%s >"$T/cache/tenopenno/last-check"
# X11 client libraries keep allocations until exit; only our own leaks matter, and the unit tests
# cover those.
export ASAN_OPTIONS=detect_leaks=0

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if [ "$1" = "$2" ]; then echo "ok: $3"; else fail "$3: got [$1], want [$2]"; fi; }

exec 3>"$T/display"
# Requests of at most 4 MB (16 MB is usual), so that a text too large for one fits in a test.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -maxbigreqsize 1 >"$T/xvfb.log" 2>&1 &
XVFB=$!
exec 3>&-
for _ in $(seq 200); do [ -s "$T/display" ] || ! kill -0 "$XVFB" 2>/dev/null && break; sleep 0.1; done
if [ ! -s "$T/display" ]; then
  echo "FAIL: the X server did not start"
  sed 's/^/  xvfb: /' "$T/xvfb.log"
  exit 1
fi
export DISPLAY=:$(head -1 "$T/display")
APP=

cleanup() {
  [ -n "$APP" ] && kill "$APP" 2>/dev/null
  kill "$XVFB" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT

# The program's window. Looked up for every use, and only among this program's windows: an ended
# program's window lingers a moment, the program may replace its first window while it sets up
# drawing, and a search that meets a window going away fails as if it found none.
window() { xdotool search --pid "$APP" --name '^Penno' 2>/dev/null | tail -1; }
# True once the program or the X server has ended: waits for a title, a file or the clipboard stop
# at once then instead of running out their time, and a server gone ends the script.
gone() {
  if ! kill -0 "$XVFB" 2>/dev/null; then
    echo "FAIL: the X server ended"
    sed 's/^/  xvfb: /' "$T/xvfb.log"
    exit 1
  fi
  [ -n "$APP" ] && ! kill -0 "$APP" 2>/dev/null
}
# The server resets when its last client leaves and refuses a client that connects during the
# reset: a program starting while a search (a client of its own) leaves could end with "x11 not
# available". So a client stays connected until the program has its window. Between programs the
# server still resets, and each program starts on a fresh server: with no window manager, the
# input focus of a server that outlived an earlier window is nowhere, and no text would be typed.
start() {
  local holder
  for _ in $(seq 100); do
    : >"$T/holder"
    stdbuf -oL xdotool getdisplaygeometry sleep 600 >"$T/holder" 2>/dev/null &
    holder=$!
    until [ -s "$T/holder" ] || ! kill -0 "$holder" 2>/dev/null; do sleep 0.02; done
    [ -s "$T/holder" ] && break
    wait "$holder" 2>/dev/null
  done
  "$B" "$@" >"$T/log" 2>&1 &
  APP=$!
  for _ in $(seq 300); do [ -n "$(window)" ] && break; gone && break; sleep 0.1; done
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  for _ in $(seq 50); do [ -n "$(window)" ] && return; gone && break; sleep 0.1; done
  fail "no window for: $*"
  kill -0 "$APP" 2>/dev/null && echo "  the program runs" || echo "  the program ended"
  sed 's/^/  log: /' "$T/log"
}
title() { xdotool getwindowname "$(window)" 2>/dev/null; }
# Waits until the title is the expected one (or 15 s), then checks it.
expect_title() {
  for _ in $(seq 150); do [ "$(title)" = "$1" ] && break; gone && break; sleep 0.1; done
  check "$(title)" "$1" "${2:-title}"
}
# Keys go in order and are handled in order: a check after them waits for what they cause, and a
# key with nothing to see is shown handled by the effect of a later one.
keys() { xdotool key --delay 30 --window "$(window)" "$@"; }
typed() { xdotool type --delay 30 --window "$(window)" "$1"; }
# Ends the program; one that does not end within 10 s of SIGTERM fails the check instead of
# holding the script until the test's time runs out.
stop() {
  kill "$APP" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$APP" 2>/dev/null; then
    fail "the program did not end on SIGTERM"
    kill -9 "$APP"
  fi
  wait "$APP" 2>/dev/null
  APP=
}
# Waits up to 10 s for the program to end by itself; STATUS is its exit status or "running".
wait_for_end() {
  for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$APP" 2>/dev/null; then STATUS=running; else wait "$APP"; STATUS=$?; APP=; fi
}
# Waits until a command's output is the expected one (or 15 s), then checks it. Saves and the
# clipboard land a little after the keys are sent, later still on a loaded machine.
expect_output() {
  local want=$1 what=$2
  shift 2
  for _ in $(seq 150); do [ "$("$@")" = "$want" ] && break; gone && break; sleep 0.1; done
  check "$("$@")" "$want" "$what"
}
# The clipboard's text; a window too busy to answer fails the read instead of stalling the script.
clipboard() { timeout 10 xclip -o -selection clipboard 2>/dev/null; }
# Copies everything the window shows until the clipboard holds the expected text (or 15 s): a
# change made outside reaches the window a little after it is made.
expect_copied() {
  for _ in $(seq 75); do
    xdotool key --delay 30 --window "$(window)" ctrl+a ctrl+c
    [ "$(clipboard)" = "$1" ] && break
    gone && break
    sleep 0.2
  done
  check "$(clipboard)" "$1" "$2"
}
# Waits up to 15 s for a line in the log.
expect_log() {
  for _ in $(seq 150); do grep -qF "$1" "$T/log" && break; gone && break; sleep 0.1; done
  grep -qF "$1" "$T/log" && echo "ok: $2" || fail "$2: no [$1] in the log"
}

# Options that act at once never open a window.
check "$("$B" --version)" "tenopenno 0.4.4" "--version"
check "$("$B" notes.txt -h | wc -l)" "12" "help after a file name"

# Without a display the program fails at once instead of drawing nowhere.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_VIDEO_DRIVER timeout 20 "$B" "$T/docs" >"$T/nodisplay.log" 2>&1
check "$?" "1" "no display: status 1"
grep -q "Failed to initialize SDL" "$T/nodisplay.log" && echo "ok: no display logged" || fail "no display not logged"

printf '# A\n\nhello\n' >"$T/docs/a.md"
printf '# B\n' >"$T/docs/b.md"
cp "$T/docs/a.md" "$T/original.md"

# A newer release found by an earlier check is told in the title; an older one is not.
printf '0.5.0' >"$T/cache/tenopenno/update-available"
start "$T/docs/b.md"
expect_title "Penno - b.md  (update 0.5.0 available, run: tenopenno --update)" "a pending update in the title"
stop
rm "$T/cache/tenopenno/update-available"

# Two files: two tabs, the last one current; Ctrl+Tab cycles; mode keys.
start "$T/docs/a.md" "$T/docs/b.md"
expect_title "Penno - b.md" "two files open, the last current"
keys ctrl+Tab
expect_title "Penno - a.md" "ctrl+Tab wraps to the first tab"
keys ctrl+shift+Tab
expect_title "Penno - b.md" "ctrl+shift+Tab goes back"
keys ctrl+e
expect_title "Penno - b.md  [editor]" "ctrl+e switches to the editor"
keys F3
expect_title "Penno - b.md" "F3 switches to the viewer"
keys F2
expect_title "Penno - b.md  [editor]" "F2 switches to the editor"
keys Escape
expect_title "Penno - b.md" "Esc in the editor returns to the viewer"
keys ctrl+w
expect_title "Penno - a.md" "ctrl+w closes the current tab"
keys ctrl+w
expect_title "Penno" "closing the last tab"
keys Escape
wait_for_end
check "$STATUS" "0" "Esc with nothing open ends the program"

# Type, undo, redo, save, copy.
start -e "$T/docs/a.md"
expect_title "Penno - a.md  [editor]" "start in the editor"
typed abc
expect_title "Penno - a.md *  [editor]" "typing marks the document modified"
keys ctrl+z ctrl+s
expect_title "Penno - a.md  [editor]" "save clears the mark"
cmp -s "$T/docs/a.md" "$T/original.md" && echo "ok: undo then save gives the original" || fail "undo then save changed the file"
typed xy
keys Return ctrl+z ctrl+y ctrl+s
expect_output "$(printf 'xy\n# A\n\nhello\n')" "redo then save" cat "$T/docs/a.md"
keys ctrl+a ctrl+c
expect_output "$(cat "$T/docs/a.md")" "ctrl+a ctrl+c copies the editor text" clipboard

# A failed save keeps the edits and says so; Esc does not quit while edits are unsaved.
typed q
expect_title "Penno - a.md *  [editor]" "typing marks the saved document modified"
rm "$T/docs/a.md"
mkdir "$T/docs/a.md"
keys ctrl+s
expect_log "Could not write $T/docs/a.md" "failed save logged"
check "$(title)" "Penno - a.md *  [editor]" "a failed save keeps the mark"
rmdir "$T/docs/a.md"
ln -s /dev/full "$T/docs/a.md"
# The title reads the same before and after the save: Esc after it shows when it was handled.
keys ctrl+s Escape
expect_title "Penno - a.md *" "a save onto a device keeps the mark, and Esc leaves the editor"
keys Escape
expect_log "Unsaved edits" "refused quit logged"
# A program that quit on the Esc would not handle the key after it.
keys ctrl+e
expect_title "Penno - a.md *  [editor]" "Esc does not quit with unsaved edits: a later key is handled"
stop

# The key that answers the close question is used up by it: no letter lands in the tab asked
# about, in the tab that becomes current, or in the saved file.
printf 'A\n' >"$T/docs/k1.md"
printf 'B\n' >"$T/docs/k2.md"
start -e "$T/docs/k1.md" "$T/docs/k2.md"
expect_title "Penno - k2.md  [editor]" "two tabs in the editor"
typed x
keys ctrl+w c ctrl+a ctrl+c
expect_output "xB" "Cancel with c types no c" clipboard
keys ctrl+Home ctrl+w d
expect_title "Penno - k1.md  [editor]" "Discard with d closes the tab, the next one unmodified"
keys ctrl+a ctrl+c
expect_output "A" "Discard with d types no d" clipboard
keys ctrl+Home
typed y
keys ctrl+w s
expect_title "Penno" "Save with s closes the last tab"
expect_output "yA" "Save with s writes no s" cat "$T/docs/k1.md"
stop

# Copying inside the window and pasting back goes through the program's own clipboard owner.
printf 'end\n' >"$T/docs/paste.md"
start -e "$T/docs/paste.md"
expect_title "Penno - paste.md  [editor]" "a document for pasting"
keys shift+End ctrl+c End Return ctrl+v ctrl+s
expect_output "$(printf 'end\nend')" "a copy pasted back in the same window" cat "$T/docs/paste.md"
# Pasting a text larger than one X request: the owner hands it over in pieces, and all of it lands.
python3 -c "import sys; sys.stdout.write(''.join('line %06d of a large paste\n' % i for i in range(60000)))" >"$T/big.txt"
xclip -selection clipboard -i "$T/big.txt"
keys ctrl+Home ctrl+v ctrl+s
expect_output "$(($(stat -c %s "$T/big.txt") + 8))" "a paste of 1.7 MB lands whole" stat -c %s "$T/docs/paste.md"
cat "$T/big.txt" - <<<"$(printf 'end\nend')" | cmp -s - "$T/docs/paste.md" && echo "ok: the pasted text is the clipboard's" || fail "the pasted text differs"
# An owner that never answers (a stopped xclip): nothing is pasted, the window says why once its
# patience is over, and takes keys again.
printf 'mute\n' >"$T/docs/mute.md"
stop
start -e "$T/docs/mute.md"
expect_title "Penno - mute.md  [editor]" "a document for a paste from a silent owner"
printf 'never\n' | xclip -selection clipboard -quiet -i >"$T/xclip.out" 2>&1 &
MUTE=$!
for _ in $(seq 100); do grep -q "Waiting for selection" "$T/xclip.out" && break; sleep 0.1; done
kill -STOP "$MUTE"
keys ctrl+v
expect_log "Nothing was pasted: the program holding the clipboard did not answer" "a silent clipboard owner is told"
typed z
keys ctrl+s
expect_output "$(printf 'zmute')" "nothing pasted from a silent owner, and the window takes keys again" cat "$T/docs/mute.md"
kill -KILL "$MUTE"
wait "$MUTE" 2>/dev/null
stop

# A selection larger than one request of the X server is not copied: SDL2 would hand it over in
# one, and the server's refusal would end the program. The window says why, the clipboard keeps
# what it held, and a cut leaves the text where it was.
python3 -c "import sys; sys.stdout.write('\x60\x60\x60\n' + ''.join('line-%06d-%s\n' % (i, 'x' * 52) for i in range(70000)) + '\x60\x60\x60\n')" >"$T/docs/huge.md"
cp "$T/docs/huge.md" "$T/huge-before.md"
printf 'kept' | xclip -selection clipboard -i
start -e "$T/docs/huge.md"
expect_title "Penno - huge.md  [editor]" "a document larger than one X request"
keys ctrl+a ctrl+c
expect_log "Nothing was copied: the text is too large for the clipboard" "a copy too large for the X server is told"
expect_output "kept" "the clipboard keeps its text" clipboard
keys ctrl+x
expect_log "Nothing was cut: the text is too large for the clipboard" "a cut too large for the X server is told"
keys ctrl+End
typed z
keys ctrl+s
expect_output "$(($(stat -c %s "$T/huge-before.md") + 1))" "nothing cut: a key typed after it is saved" stat -c %s "$T/docs/huge.md"
printf 'z' | cat "$T/huge-before.md" - | cmp -s - "$T/docs/huge.md" && echo "ok: the text refused to the clipboard stays whole" || fail "the text refused to the clipboard changed"
stop

# Saving changes only the edited line: mixed line ends, a lone CR and a byte-order mark stay, and
# no final newline is added.
printf '\xef\xbb\xbfone\r\ntwo\nthree\r\nfour\rfive' >"$T/docs/crlf.md"
start -e "$T/docs/crlf.md"
expect_title "Penno - crlf.md  [editor]" "mixed line ends in the editor"
typed z
expect_title "Penno - crlf.md *  [editor]" "typing in mixed line ends"
keys ctrl+s
expect_title "Penno - crlf.md  [editor]" "mixed line ends saved"
crlf_bytes() { od -An -c "$T/docs/crlf.md" | tr -s ' '; }
expect_output "$(printf '\xef\xbb\xbfzone\r\ntwo\nthree\r\nfour\rfive' | od -An -c | tr -s ' ')" "line ends and mark kept on save" crlf_bytes
stop

# A file that cannot be opened is told and the window still opens; the open dialog.
printf '#!/bin/sh\necho "%s"\n' "$T/docs/b.md" >"$T/bin/zenity"
chmod +x "$T/bin/zenity"
start "$T/docs/missing.md"
expect_log "Could not open $T/docs/missing.md: No such file or directory" "a missing file is told"
check "$(title)" "Penno" "no document after a failed open"
keys ctrl+o
expect_title "Penno - b.md" "the open dialog's file is opened"
# One dialog at a time: Ctrl+O while it shows starts no second one; once it has answered, the next
# Ctrl+O starts a new one.
printf '#!/bin/sh\necho start >>"%s"\nwhile [ ! -e "%s" ]; do sleep 0.1; done\necho "%s"\n' \
  "$T/dialogs" "$T/go" "$T/original.md" >"$T/bin/zenity"
dialog_count() { cat "$T/dialogs" 2>/dev/null | wc -l; }
keys ctrl+o
expect_output "1" "the open dialog is up" dialog_count
# The window handles keys in order: once the mode key after it shows, the second Ctrl+O was handled
# while the dialog still waited.
keys ctrl+o ctrl+e
expect_title "Penno - b.md  [editor]" "a key after the second Ctrl+O"
keys F3
expect_title "Penno - b.md" "back in the viewer while the dialog waits"
touch "$T/go"
expect_title "Penno - original.md" "the dialog's file is opened"
check "$(dialog_count)" "1" "Ctrl+O while the dialog shows starts no second one"
keys ctrl+Tab
expect_title "Penno - b.md" "the other tab, for the next dialog's answer to leave"
keys ctrl+o
expect_output "2" "after its answer Ctrl+O opens the dialog again" dialog_count
# The next dialog may start only once this one's answer is handled, which brings its file forward.
expect_title "Penno - original.md" "the second dialog's file is shown"
printf '#!/bin/sh\ntouch "%s"\nexit 1\n' "$T/cancelled" >"$T/bin/zenity"
keys ctrl+o
for _ in $(seq 150); do [ -e "$T/cancelled" ] && ! pgrep -f -- "$T/bin/zenity" >/dev/null && break; sleep 0.1; done
[ -e "$T/cancelled" ] && echo "ok: the dialog ran again" || fail "the dialog did not run again"
# A key after the dialog's answer: once it shows, the window has handled the cancel.
keys ctrl+e
expect_title "Penno - original.md  [editor]" "a cancelled dialog changes nothing"
# A dialog that ignores the request to end goes with the program all the same, and what it started
# goes with it.
printf '#!/bin/sh\ntrap "" TERM\nsleep 600 &\necho "$$ $!" >"%s"\nwait\n' "$T/stubborn" >"$T/bin/zenity"
keys ctrl+o
for _ in $(seq 150); do [ -s "$T/stubborn" ] && break; sleep 0.1; done
[ -s "$T/stubborn" ] && echo "ok: a dialog that ignores the request to end is up" || fail "the dialog did not start"
keys F3
mkfifo "$T/docs/fifo.md"
stop
# A zombie has ended: only its parent's wait is left.
running() { [ -e "/proc/$1" ] && ! grep -q ') Z' "/proc/$1/stat" 2>/dev/null; }
left() { for p in $(cat "$T/stubborn"); do running "$p" && printf ' %s' "$p"; done; }
expect_output "" "a dialog that ignores the request to end does not outlive its program" left

# Only regular files are opened: a FIFO is refused without blocking the window.
start "$T/docs/fifo.md"
expect_log "Could not open $T/docs/fifo.md: not a regular file" "FIFO refused"
keys ctrl+e
expect_title "Penno  [editor]" "the window answers after a FIFO"
stop

# One window per user: a later launch hands its files to the running window and ends at once.
rm -f "$T/docs/a.md"
cp "$T/original.md" "$T/docs/a.md"
start "$T/docs/a.md"
expect_title "Penno - a.md" "the first launch"
timeout 20 "$B" -e "$T/docs/b.md" >"$T/second.log" 2>&1
check "$?" "0" "a later launch ends with status 0"
expect_title "Penno - b.md  [editor]" "its file opens in the running window, in its mode"
check "$(xdotool search --name '^Penno' | wc -l)" "1" "still one window"
timeout 20 "$B" -e "$T/docs/nothere.md" >"$T/second.log" 2>&1
expect_log "Could not open $T/docs/nothere.md: No such file or directory" "the running window tells a later launch's failed open"
keys ctrl+w
expect_title "Penno - a.md  [editor]" "the first file is the other tab"
# A change made outside, by an editor's atomic save, reloads the tab, and later ones too.
printf '# changed\n' >"$T/docs/new.md"
mv "$T/docs/new.md" "$T/docs/a.md"
expect_copied "# changed" "an outside rename over the file reloads it"
printf '# again\n' >"$T/docs/a.md"
expect_copied "# again" "the renamed-in file is watched"
# A window that crashed leaves its socket behind: the next start replaces it.
kill -9 "$APP"
wait "$APP" 2>/dev/null
APP=
[ -S "$T/run/tenopenno.sock" ] && echo "ok: a stale socket is left" || fail "no stale socket to test with"
start "$T/docs/b.md"
expect_title "Penno - b.md" "a start over a stale socket"
timeout 20 "$B" "$T/docs/a.md" >"$T/second.log" 2>&1
check "$?" "0" "the new window takes later launches"
expect_title "Penno - a.md" "the handed file is shown"
# Selecting and copying in the viewer.
keys ctrl+a ctrl+c
expect_output "again" "ctrl+a ctrl+c copies the viewer's text" clipboard
keys ctrl+Home shift+Right shift+Right ctrl+c
expect_output "ag" "shift+arrows extend the selection" clipboard
stop
[ -e "$T/run/tenopenno.sock" ] && fail "the socket stays after the window ends" || echo "ok: the socket goes with the window"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
