#!/usr/bin/env bash
# Builds the launcher and runs it under wine64 on a virtual X display: first with its game frame
# (mode 1: screenshots of the frame, of a button in its hover and down looks, and with its page
# attached), then with its main window (mode 0: the chat window under its button, the boss key
# hiding everything and the tray icon bringing it back), then the loader (mode 2), then the loader
# again for a signed-in player (a cookie set through the system's cookie store) whose server
# information fills the title bar and the server list. Each run ends
# as a player ends it: a click on the close button and, where the confirmation box asks, on its
# OK (screenshot <name>-confirm.png); the program must be gone within a few seconds. Screenshots,
# window lists and the launcher's logs go to out/.
# Then the self-upgrade: the player's older build downloads a newer one slowly behind the
# progress frame and hands over through "/copy" and "/delete"; a second run is offered a
# tampered build and refuses it.
# Usage: scripts/demo.sh [--win32] [--mode N | --upgrade]
#   --win32   also builds the i686 program (built only, not run)
#   --install runs only the install section: set-up, a start through the protocol link and the
#             uninstall, with out/install-before.txt, install-after-setup.txt, install-after-uninstall.txt
#   --mode N  runs only mode N (/mode=N, which the sample launcher.lua takes as the game mode:
#             0 web page, 1 frame pages, 2 loader plug-in), saving out/modeN.png and its logs
#   --upgrade runs only the self-upgrade
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/out"
mkdir -p "$out"
with_win32=0
only_mode=""
only_install=0
only_upgrade=0
while [ $# -gt 0 ]; do
  case "$1" in
    --win32) with_win32=1 ;;
    --install) only_install=1 ;;
    --mode) shift; [[ "${1:-}" =~ ^[0-2]$ ]] || { echo "usage: $0 [--win32] [--install | --mode 0|1|2 | --upgrade]" >&2; exit 2; }
            only_mode="$1" ;;
    --upgrade) only_upgrade=1 ;;
    *) echo "usage: $0 [--win32] [--install | --mode 0|1|2 | --upgrade]" >&2; exit 2 ;;
  esac
  shift
done

bash "$root/scripts/setup.sh"

# The local game server, started first: the program is built with it as the statistics
# endpoint and the revocation list's home (the deployment values), and mode 2 fetches the
# sample plug-in from it and sends it the report points.
serve="$(mktemp -d)"
server_pid=""
stop_server() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -f "$serve/server.log" ] && cp "$serve/server.log" "$out/game-server.log"
  rm -rf "$serve"
}
trap stop_server EXIT
python3 "$root/tools/gameserver/game_server.py" --root "$serve" --log "$serve/server.log" \
  --port-file "$serve/port" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 1 50); do [ -s "$serve/port" ] && break; sleep 0.1; done
port="$(head -n 1 "$serve/port")"
[ -n "$port" ] || { echo "[demo] the game server did not start" >&2; exit 1; }
echo "[demo] game server on 127.0.0.1:$port"

build() {  # folder toolchain
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2" \
    -DVOLUX_STATISTICS_ENDPOINT="http://127.0.0.1:$port/" -DVOLUX_REVOCATION_ADDRESS="http://127.0.0.1:$port/dev/bl" \
    -DVOLUX_ACCEPT_SAMPLE_PLUGIN=ON -DVOLUX_TRUST_TEST_PUBLISHER=ON -DVOLUX_PROGRAM_VERSION=1.0.0.0 >/dev/null
  cmake --build "$1" --target microclient sample_plugin page_event set_cookie
}

echo "[demo] building win64"
build "$root/build/win64" mingw-x86_64.cmake
if [ "$with_win32" = 1 ]; then
  echo "[demo] building win32"
  build "$root/build/win32" mingw-i686.cmake
fi
exe="$root/build/win64/launcher/microclient.exe"
# Wine has no HTML engine, so no page finishes loading by itself; this raises the event the
# browser control would raise when a document completes.
page_event="$root/build/win64/tools/pageevent/page_event.exe"
# Signs the demo's player in as a game page would: a cookie in the system's cookie store, which
# the launcher sends with its server-information request.
set_cookie="$root/build/win64/tools/setcookie/set_cookie.exe"

# A prefix of the demo's own: the mc.cfg written below must not switch on logging for the tests,
# which use the build's prefix.
export WINEPREFIX="$root/build/win64/demo-wineprefix"
wineserver=/usr/lib/wine/wineserver

display=""
for n in $(seq 90 250); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "[demo] no free X display number" >&2; exit 1; }

xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap 'stop_server; cleanup' EXIT

Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
export DISPLAY=":$display"
echo "[demo] virtual display $DISPLAY"

# The first run makes the prefix, which is what creates the user's profile folder.
"$root/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
profile=""
for d in "$WINEPREFIX"/drive_c/users/*/; do
  name="$(basename "$d")"
  [ "$name" = Public ] || profile="${d%/}"
done
[ -n "$profile" ] || { echo "[demo] no user profile in $WINEPREFIX" >&2; exit 1; }
# Wine makes the desktop folder a link to the host's home folder; the program's desktop
# shortcut belongs inside the prefix.
if [ -L "$profile/Desktop" ]; then rm "$profile/Desktop" && mkdir "$profile/Desktop"; fi

# "mclog" in <profile>\volux\mc.cfg makes the launcher write its log files into that folder.
data="$profile/volux"
mkdir -p "$data"
printf 'mclog\r\n' > "$data/mc.cfg"

trace_log() { find "$data" -maxdepth 1 -name '*-\[Trace\].log' | head -n 1; }
# How many lines of the running program's trace log hold the text.
trace_count() { iconv -f UTF-16 -t UTF-8 "$(trace_log)" 2>/dev/null | grep -c -F "$1" || true; }
# Waits up to the seconds given until the trace log holds the text the given number of times.
wait_trace() {  # text times seconds
  for _ in $(seq 1 $(( $3 * 4 ))); do
    [ "$(trace_count "$1")" -ge "$2" ] && return 0
    sleep 0.25
  done
  return 1
}
# Where a visible window of the program is, by its exact title: "x y width height" (Wine
# names each top-level window's X window after its title).
window_place() {  # title
  local id X Y WIDTH HEIGHT SCREEN WINDOW
  id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)" || true
  [ -n "$id" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  echo "$X $Y $WIDTH $HEIGHT"
}
wait_window() {  # title seconds
  for _ in $(seq 1 $(( $2 * 4 ))); do
    window_place "$1" && return 0
    sleep 0.25
  done
  return 1
}

# Where the sample game frame's "Play" button is, in screen coordinates (frame at 0, 0).
play_x=400
play_y=516
# The main window (1024 x 700, centred under the tray window Wine shows at the top left): its
# title bar's Chat and tray buttons, and the launcher's icon in Wine's tray window.
chat_x=822
chat_y=50
boss_x=907
boss_y=50
tray_x=12
tray_y=28

# The sample's confirmation box (frame slot 3, "Please confirm") and its OK button; the game
# frame's close button (mode 1); the main window's close button, the rightmost of its title
# bar's system row, measured from the window's top right corner (its border or, maximised, its
# frame is a few pixels wide).
game_title="Starfall Online"  # the sample config.lua's TITLE: the game frame and the main window
box_title="Please confirm"
ok_x=180
ok_y=236
frame_close_x=774
frame_close_y=24
main_close_dx=23
main_close_dy=18
# The main window's user entry (1013, the rightmost of the right row once it shows the name),
# measured from the window's top right corner, and the server-list frame (slot 1, "Change
# server") with its drop-down list (a layered frame shows no child window, but the list it
# drops down is a window of its own).
user_dx=180
user_dy=18
list_title="Change server"
list_x=420
list_y=90

# Clicks the close button of the mode's window, as a player would.
click_close() {  # mode
  local place x y w h
  place="$(wait_window "$game_title" 10)" || { echo "[demo] no window titled $game_title to close" >&2; return 1; }
  read -r x y w h <<<"$place"
  if [ "$1" = 1 ]; then
    xdotool mousemove $(( x + frame_close_x )) $(( y + frame_close_y )) click 1
  else
    xdotool mousemove $(( x + w - main_close_dx )) $(( y + main_close_dy )) click 1
  fi
}

# Ends the running program as a player does: the close button and, where the confirmation box
# asks, its OK; a screenshot shows the box with its question. In the main-window mode the first
# close opens the exit page and the next turn shows it; closing again ends the program. The
# program must be gone within a few seconds of the last click, its log ending in the shutdown.
close_as_player() {  # mode name
  local mode="$1" name="$2" place x y w h
  if [ "$mode" = 0 ]; then
    local turns
    turns="$(trace_count '[MC] Show web window')"
    click_close 0 || return 1
    wait_trace '[MC] Switch location to:' 1 10 && wait_trace '[MC] Show web window' $(( turns + 1 )) 10 ||
      { echo "[demo] closing did not open the exit page" >&2; return 1; }
    sleep 1
    import -window root "$out/$name-exit-page.png"
    echo "[demo] exit page turn: $out/$name-exit-page.png"
    click_close 0 || return 1
  else
    click_close "$mode" || return 1
    place="$(wait_window "$box_title" 10)" || { echo "[demo] closing showed no confirmation box" >&2; return 1; }
    sleep 1  # let it paint
    import -window root "$out/$name-confirm.png"
    echo "[demo] confirmation box: $out/$name-confirm.png"
    read -r x y w h <<<"$place"
    xdotool mousemove $(( x + ok_x )) $(( y + ok_y )) click 1
  fi
  for _ in $(seq 1 20); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.25
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "[demo] mode $mode: the program did not end within 5 seconds of the player's close" >&2
    return 1
  fi
  echo "[demo] mode $mode: closed by the player"
}

# Runs the launcher in one mode until its first turn shows a window, takes the screenshots the
# mode asks for, then closes it the way a player would and keeps its logs as <name>-*.log.
run_mode() {  # mode name [more arguments for the program]
  local mode="$1" name="$2"
  shift 2
  find "$data" -maxdepth 1 -name '*.log' -delete
  local -a command=("$exe" "/mode=$mode" "$@")
  # Started as the shell starts it for a link of the program's URL protocol.
  [ -n "${via_link:-}" ] && command=("${via_link[@]}")
  "$root/scripts/wine-run.sh" "${command[@]}" >"$out/$name-wine-output.txt" 2>&1 &
  app_pid=$!
  # The main loop's first turn logs what it shows: the game frame (mode 1) or the main window.
  local up=0
  for _ in $(seq 1 180); do
    local log
    log="$(trace_log)"
    if [ -n "$log" ] && iconv -f UTF-16 -t UTF-8 "$log" 2>/dev/null | grep -q '\[MC\] Show '; then up=1; break; fi
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.5
  done
  if [ "$up" != 1 ]; then
    echo "[demo] mode $mode showed no window; wine output in $out/$name-wine-output.txt" >&2
    exit 1
  fi
  sleep 1  # let it paint
  xwininfo -root -tree > "$out/$name-windows.txt" 2>&1 || true
  import -window root "$out/$name.png"
  echo "[demo] mode $mode is up; screenshot: $out/$name.png"
  if [ "$mode" = 1 ]; then
    # The same frame with the cursor over its Play button, then with the button held down.
    xdotool mousemove "$play_x" "$play_y"
    sleep 1
    import -window root "$out/$name-hover.png"
    xdotool mousedown 1
    sleep 1
    import -window root "$out/$name-down.png"
    xdotool mousemove 1000 740 mouseup 1
    echo "[demo] button looks: $out/$name-hover.png, $out/$name-down.png"
  fi
  if [ "$mode" = 0 ]; then
    # The chat button opens the chat window, which stays hidden until its page has loaded;
    # page_event stands in for the browser engine's "document complete", which also shows the
    # (unrendered) game page. A second click shows the chat window under its button.
    xdotool mousemove "$chat_x" "$chat_y" click 1
    sleep 1
    "$root/scripts/wine-run.sh" "$page_event" document-complete >>"$out/$name-wine-output.txt" 2>&1 || true
    xdotool mousemove "$chat_x" "$chat_y" click 1
    sleep 1
    import -window root "$out/$name-chat.png"
    echo "[demo] chat window: $out/$name-chat.png"
    # The title bar's tray button is the boss key: everything hides, the tray icon stays.
    xdotool mousemove "$boss_x" "$boss_y" click 1
    sleep 1
    import -window root "$out/$name-boss-hidden.png"
    xwininfo -root -tree > "$out/$name-boss-hidden-windows.txt" 2>&1 || true
    # A click on the tray icon brings back what was visible before.
    xdotool mousemove "$tray_x" "$tray_y" click 1
    sleep 1
    import -window root "$out/$name-boss-restored.png"
    echo "[demo] boss key: $out/$name-boss-hidden.png, $out/$name-boss-restored.png"
  fi
  if [ "$mode" = 1 ]; then
    # The frame page is attached to the game frame; it shows once the control has reached its
    # address and the document has completed.
    "$root/scripts/wine-run.sh" "$page_event" navigate-complete document-complete \
      >>"$out/$name-wine-output.txt" 2>&1 || true
    sleep 1
    import -window root "$out/$name-page.png"
    # The page is a window of its own over the frame; without an HTML engine it paints nothing,
    # so the window list shows where it is.
    xwininfo -root -tree > "$out/$name-page-windows.txt" 2>&1 || true
    echo "[demo] game frame with its page: $out/$name-page.png, $out/$name-page-windows.txt"
  fi
  if [ "$name" = server-info ]; then
    # The game turn fetched the server information with the player's cookie: the user entry
    # shows the name; a click on it opens the server list (frame slot 1) with its drop-down
    # filled, and a click on the drop-down shows the servers.
    wait_trace '[MC] Server data done' 1 30 || echo "[demo] no server information arrived" >&2
    sleep 1
    import -window root "$out/$name-user.png"
    local place x y w h
    if place="$(window_place "$game_title")"; then
      read -r x y w h <<<"$place"
      xdotool mousemove $(( x + w - user_dx )) $(( y + user_dy )) click 1
      sleep 1
      import -window root "$out/$name-list.png"
      if place="$(window_place "$list_title")"; then
        read -r x y w h <<<"$place"
        xdotool mousemove $(( x + list_x )) $(( y + list_y )) click 1
        sleep 1
        import -window root "$out/$name-list-open.png"
        xdotool key Escape
      fi
      xwininfo -root -tree > "$out/$name-list-windows.txt" 2>&1 || true
    fi
    echo "[demo] server information: $out/$name-user.png, $out/$name-list.png, $out/$name-list-open.png"
  elif [ "$mode" = 2 ]; then
    # The loading screen shows while the server sends the library slowly; then the plug-in's
    # first frames.
    import -window root "$out/$name-loading.png"
    echo "[demo] loading screen: $out/$name-loading.png"
    local wanted='Loader renders its first frame' shot=game
    case "$name" in *revoked) wanted='is revoked'; shot=message ;; esac
    for _ in $(seq 1 60); do
      iconv -f UTF-16 -t UTF-8 "$(trace_log)" 2>/dev/null | grep -q "$wanted" && break
      sleep 0.5
    done
    sleep 1
    import -window root "$out/$name-$shot.png"
    echo "[demo] $shot: $out/$name-$shot.png"
  fi

  local closed=1
  close_as_player "$mode" "$name" || closed=0
  if [ "$closed" = 0 ]; then
    import -window root "$out/$name-not-closed.png"
    xwininfo -root -tree > "$out/$name-not-closed-windows.txt" 2>&1 || true
    "$wineserver" -k 2>/dev/null || true
  fi
  wait "$app_pid" 2>/dev/null || true
  app_pid=""

  # Log files are UTF-16LE with a byte-order mark and CRLF line ends.
  local found=0 kind log target
  for kind in Trace Error; do
    log="$(find "$data" -maxdepth 1 -name "*-\[$kind\].log" | head -n 1)"
    [ -n "$log" ] || continue
    target="$out/$name-$(echo "$kind" | tr 'A-Z' 'a-z').log"
    iconv -f UTF-16 -t UTF-8 "$log" | sed 's/\r$//' > "$target"
    echo "[demo] $kind log: $target"
    found=1
  done
  if [ "$found" = 0 ]; then
    echo "[demo] no log files in $data" >&2
    exit 1
  fi
  echo "[demo] ---- $name trace log ----"
  grep '\[MC\]' "$out/$name-trace.log" || true
  if [ "$closed" = 0 ] || ! grep -q '\[MC\] Shutdown done' "$out/$name-trace.log"; then
    echo "[demo] mode $mode did not end as a player closes it; see $out/$name-not-closed.png" >&2
    exit 1
  fi
}

loader_args=()
loader_setup() {
  cp "$root/build/win64/loader/sample/sample_plugin.dll" "$serve/volux3d.lod"
  local digest
  digest="$(python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import checksum_text; print(checksum_text.checksum_text(open(sys.argv[2], "rb").read()))' "$root/loader" "$serve/volux3d.lod")"
  # A library left from an earlier run would be used as it is: the demo downloads it.
  find "$WINEPREFIX/drive_c" -name volux3d.lod -delete 2>/dev/null || true
  loader_args=("/param=liburl=http://127.0.0.1:$port/slow=60000/files/volux3d.lod" "/param=libmd5=$digest"
               "/param=tickurl=http://127.0.0.1:$port/report?game=demo")
}
# Puts the sample plug-in's digest on the revocation list the server hands out.
revoke_sample() {
  python3 - "$serve/volux3d.lod" "$serve/bl" <<'PY'
import hashlib, struct, sys
message = "This build of the game is no longer allowed. Please update the game."
with open(sys.argv[2], "wb") as f:
    f.write(hashlib.md5(open(sys.argv[1], "rb").read()).digest())
    f.write(struct.pack("<I", len(message)) + message.encode("utf-16-le"))
PY
}

# The current user's registrations of the sample game (uninstall entry, Run value, URL
# protocol), the shortcuts in the profile and the folders under its "volux" folder.
install_snapshot() {  # file
  "$wineserver" -w 2>/dev/null || true
  python3 - "$WINEPREFIX/user.reg" "$profile" >"$1" <<'PY'
import os, re, sys
keys = (r"software\\microsoft\\windows\\currentversion\\uninstall\\starfall online",
        r"software\\microsoft\\windows\\currentversion\\run", r"software\\classes\\starfall")
print("== registry (current user) ==")
section = None
for line in open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines():
    m = re.match(r"^\[(.*)\]", line)
    if m:
        name = m.group(1)
        section = name if any(name.lower() == k or name.lower().startswith(k + "\\\\") for k in keys) else None
        if section is not None:
            print("[%s]" % section)
        continue
    if section is not None and line and not line.startswith("#time"):
        # The Run key's other values belong to other programs.
        if section.lower().endswith("\\run") and "starfall" not in line.lower():
            continue
        print(line)
print("== shortcuts and data folders ==")
profile = sys.argv[2]
for base, dirs, files in sorted(os.walk(profile)):
    dirs.sort()
    rel = os.path.relpath(base, profile)
    if "Temp" in rel.split(os.sep):
        continue
    for f in sorted(files):
        if f.lower().endswith(".lnk"):
            print(os.path.join(rel, f))
    if rel == "volux" or rel.startswith("volux" + os.sep):
        print(rel + os.sep)
PY
}

# Set-up, a start through the protocol link and removal from the installed program, with the
# registrations and shortcuts before, after set-up and after removal (first and last the same).
install_demo() {
  local installed="$data/starfall/starfall.exe" link="starfall://server/7?from=demo"
  # Windows has the Quick Launch folder in every profile; a fresh Wine prefix does not.
  mkdir -p "$profile/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch"
  # What an earlier demo run registered goes first, the way the program removes it.
  "$root/scripts/wine-run.sh" "$exe" /uninstall >/dev/null 2>&1 || true
  "$wineserver" -w 2>/dev/null || true
  # Files other runs left in the game's folder would be kept by the uninstall as not its own
  # (rightly), and the folder with them: the demo installs into an empty place.
  rm -rf "$data/starfall"
  install_snapshot "$out/install-before.txt"
  run_mode 0 install-setup /setup
  install_snapshot "$out/install-after-setup.txt"
  # The registered command with the link where the shell puts "%1".
  local registered
  registered="$(python3 - "$WINEPREFIX/user.reg" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
m = re.search(r'\[Software\\\\Classes\\\\starfall\\\\shell\\\\open\\\\command\][^\[]*?@="((?:[^"\\]|\\.)*)"', text)
print(m.group(1).replace('\\"', '"').replace("\\\\", "\\") if m else "")
PY
)"
  [ -n "$registered" ] || { echo "[demo] no protocol command registered" >&2; exit 1; }
  echo "[demo] protocol command: $registered"
  registered="${registered/\%1/$link}"
  # Split as the system splits a command line: program, marker, link.
  eval "via_link=($(python3 -c 'import shlex, sys; print(" ".join(shlex.quote(w) for w in shlex.split(sys.argv[1].replace("\\", "\\\\"))))' "$registered"))"
  run_mode 0 protocol-link
  unset via_link
  grep -F "[MC] Started through the protocol link: $link" "$out/protocol-link-trace.log" ||
    { echo "[demo] the program did not see the link" >&2; exit 1; }
  # The installed program hands the removal to a temporary copy and ends; the copy removes all.
  find "$data" -maxdepth 1 -name '*.log' -delete
  "$root/scripts/wine-run.sh" "$installed" /uninstall >"$out/install-uninstall-wine-output.txt" 2>&1 || true
  "$wineserver" -w 2>/dev/null || true
  # Both programs' trace logs: the installed one that hands over, the copy that removes.
  local log
  : >"$out/install-uninstall-trace.log"
  for log in "$data"/*-\[Trace\].log; do
    [ -f "$log" ] && iconv -f UTF-16 -t UTF-8 "$log" | sed 's/\r$//' >>"$out/install-uninstall-trace.log"
  done
  grep -q '\[MC\] Deleting folder: ' "$out/install-uninstall-trace.log" ||
    { echo "[demo] the uninstall did not delete the install folder" >&2; exit 1; }
  install_snapshot "$out/install-after-uninstall.txt"
  if ! diff -u "$out/install-before.txt" "$out/install-after-uninstall.txt"; then
    echo "[demo] uninstalling left registrations or shortcuts behind" >&2
    exit 1
  fi
  echo "[demo] install: before, after set-up and after uninstall in $out/install-*.txt; link start: $out/protocol-link.png"
}

# The self-upgrade. The sample config.lua publishes the newest build and its digest at
# http://127.0.0.1:8080/microclient.exe and .md5: a second server answers there, slowly.
upgrade_pid=""
stop_upgrade_server() {
  [ -n "$upgrade_pid" ] && kill "$upgrade_pid" 2>/dev/null || true
  upgrade_pid=""
}
serve_build() {  # file-to-offer folder
  mkdir -p "$2"
  cp "$1" "$2/microclient.exe"
  python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import checksum_text; print(checksum_text.checksum_text(open(sys.argv[2], "rb").read()))' \
    "$root/loader" "$2/microclient.exe" > "$2/microclient.md5"
  stop_upgrade_server
  python3 "$root/tools/gameserver/game_server.py" --root "$2" --port 8080 --switches slow=1500000 \
    --log "$out/upgrade-server.log" >/dev/null 2>&1 &
  upgrade_pid=$!
  sleep 1
  kill -0 "$upgrade_pid" 2>/dev/null || { echo "[demo] port 8080 is taken: no upgrade server" >&2; exit 1; }
}
# The generations' trace logs, oldest first.
generation_logs() { ls -tr "$data"/*-\[Trace\].log 2>/dev/null || true; }
upgrade_demo() {
  local builds="$root/build/win64/upgrade-demo" install="$profile/volux/starfall" signing="$root/build/win64/test-signing"
  rm -rf "$builds"
  mkdir -p "$builds"
  echo "[demo] building the newer build (1.1.0.0), signed by the test publisher"
  cmake -S "$root" -B "$root/build/win64" -DVOLUX_PROGRAM_VERSION=1.1.0.0 >/dev/null
  cmake --build "$root/build/win64" --target microclient
  osslsigncode sign -certs "$signing/publisher.pem" -key "$signing/publisher.key" -h sha256 -n "Volux demo" \
    -in "$exe" -out "$builds/newer.exe" >/dev/null
  cmake -S "$root" -B "$root/build/win64" -DVOLUX_PROGRAM_VERSION=1.0.0.0 >/dev/null
  cmake --build "$root/build/win64" --target microclient
  cp "$exe" "$builds/older.exe"
  # Changed after signing: its digest is published with it, its signature no longer holds.
  python3 "$root/tests/Support/tamper_signed.py" "$builds/newer.exe" "$builds/tampered.exe"

  local run
  for run in upgrade upgrade-tampered; do
    find "$data" -maxdepth 1 -name '*.log' -delete
    rm -rf "$install"
    mkdir -p "$install"
    cp "$builds/older.exe" "$install/starfall.exe"
    if [ "$run" = upgrade ]; then serve_build "$builds/newer.exe" "$builds/served"; else serve_build "$builds/tampered.exe" "$builds/served-tampered"; fi
    echo "[demo] $run: the player's build 1.0.0.0 starts from $install"
    "$root/scripts/wine-run.sh" "$install/starfall.exe" >"$out/$run-wine-output.txt" 2>&1 &
    app_pid=$!
    wait_window "Preparing files" 60 >/dev/null || { echo "[demo] $run: no progress frame" >&2; exit 1; }
    wait_trace '[MC] Start download mc from' 1 30 || { echo "[demo] $run: no download" >&2; exit 1; }
    sleep 2
    import -window root "$out/$run-progress.png"
    echo "[demo] $run: progress frame while the build downloads: $out/$run-progress.png"
    wait_window "$game_title" 120 >/dev/null || { echo "[demo] $run: no game window after the upgrade" >&2; exit 1; }
    sleep 2
    import -window root "$out/$run-running.png"
    echo "[demo] $run: the program running afterwards: $out/$run-running.png"
    local n=1 log
    while read -r log; do
      [ -n "$log" ] || continue
      iconv -f UTF-16 -t UTF-8 "$log" > "$out/$run-generation$n.log" 2>/dev/null || cp "$log" "$out/$run-generation$n.log"
      n=$(( n + 1 ))
    done < <(generation_logs)
    ls -la "$install" > "$out/$run-install-folder.txt"
    if [ "$run" = upgrade ]; then
      cmp -s "$install/starfall.exe" "$builds/newer.exe" || { echo "[demo] upgrade: the install path does not hold the newer build" >&2; exit 1; }
      grep -h 'Program version' "$out/$run"-generation*.log
      ls "$install" | grep -q '\[' && { echo "[demo] upgrade: a temporary build is left" >&2; exit 1; }
    else
      cmp -s "$install/starfall.exe" "$builds/older.exe" || { echo "[demo] tampered: the player's program changed" >&2; exit 1; }
      grep -h 'Refuse to start' "$out/$run"-generation*.log || { echo "[demo] tampered: no refusal logged" >&2; exit 1; }
    fi
    # The player closes the program that runs now (the last generation), as in every mode: its
    # log is the only one left, so the close follows its turns.
    generation_logs | head -n -1 | while read -r log; do rm -f "$log"; done
    app_pid="$(pgrep -f 'starfall\.exe' | head -n 1)"
    close_as_player 0 "$run" || exit 1
    for _ in $(seq 1 20); do
      pgrep -f 'starfall[^/]*\.exe' >/dev/null || break
      sleep 0.25
    done
    if pgrep -f 'starfall[^/]*\.exe' >/dev/null; then
      echo "[demo] $run: a generation of the program is still running" >&2
      exit 1
    fi
    app_pid=""
  done
  stop_upgrade_server
  echo "[demo] self-upgrade done: out/upgrade-*.png, out/upgrade-generation*.log, out/upgrade-tampered-*"
}

rm -f "$out"/*.png "$out"/*.log "$out"/*.txt
trap 'stop_server; stop_upgrade_server; cleanup' EXIT
if [ "$only_install" = 1 ]; then
  install_demo
elif [ "$only_upgrade" = 1 ]; then
  upgrade_demo
elif [ -n "$only_mode" ]; then
  if [ "$only_mode" = 2 ]; then
    loader_setup
    run_mode 2 mode2 "${loader_args[@]}"
  else
    run_mode "$only_mode" "mode$only_mode"
  fi
else
  install_demo              # set-up, protocol link, uninstall
  run_mode 1 frame-window   # the game frame: layered art, buttons, label, progress bar
  run_mode 0 main-window    # the main window: custom title bar, menu rows, system buttons, logo
  loader_setup
  run_mode 2 loader-game "${loader_args[@]}"  # loading screen, then the sample plug-in
  # The player signed in (a cookie, as a game page leaves it) and the server information from
  # the game server: the user name in the title bar and the server list of frame slot 1. Wine
  # renders no game page, so no page hands over the game's parameters in the web mode; the
  # loader mode's game turn fetches the same record.
  "$root/scripts/wine-run.sh" "$set_cookie" "http://127.0.0.1/" vsession "Ann" httponly \
    >"$out/server-info-cookie.txt" 2>&1 || echo "[demo] the cookie store refused the cookie" >&2
  run_mode 2 server-info "${loader_args[@]}" "/info=http://127.0.0.1:$port/info?sid={sid}&sign={sign}"
  # Again with the library present and its digest on the revocation list: the plug-in is
  # stopped and the loading screen shows the list's message.
  revoke_sample
  run_mode 2 loader-revoked "${loader_args[@]}"
  upgrade_demo
fi
