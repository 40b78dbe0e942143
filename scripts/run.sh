#!/usr/bin/env bash
# The main command: sets up and builds the host and the scripted server, starts the scripted
# server on loopback with the login and world scenario and its HTTP responder, and runs the
# host in the client role against it (DataFiles/Connection.ini points at 127.0.0.1:7878 and
# 7879). The login window shows (run/login.png), an input script logs in as "ann", the splash
# screen shows the load stages, the game desktop comes up over the 3D view (run/game.png), a
# hint shows under the resting mouse (run/hint.png), the client mirrors the world the server
# creates, runs its ticks, the top bar's help button shows the help page in the element
# dialog (run/help-dialog.png) and a help-mode click on the MFU label queues its help in the
# help window (run/help.png), the options window opens (run/options.png) and OK closes it;
# the server holds the world until that OK; when it closes the disconnection dialog ends the run;
# the interface is in a window (under xvfb-run where there is no display) and the last frame
# is in run/world.png.
#   scripts/run.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/setup.sh" "$@"
cmake --build "$build" --target quelvaris scripted-server -j"$(nproc)"

# The client writes the player's settings (the remembered login, groups, locations, hints
# shown) into DataFiles/Settings.ini; the demo puts the sample back so every run starts alike.
settings="$root/DataFiles/Settings.ini"
settings_copy=$(mktemp)
cp "$settings" "$settings_copy"
trap 'cp "$settings_copy" "$settings"; rm -f "$settings_copy"' EXIT

port=7878
http_port=7879
player=0x6000
mkdir -p "$root/run"
# The login comes first (login-world.scn), then the world; the HTTP responder answers the
# login window's status poll (Connection.ini "Server" and "SrvStatusUrl").
"$build/bin/scripted-server" --port "$port" --http-port "$http_port" --http-root "$root/tools/scripted-server/web" \
  --scenario "$root/tools/scripted-server/scenarios/login-world.scn" \
  --record "$root/run/world-record.txt" --player-id "$player" > "$root/run/scripted-server.txt" 2>&1 &
server=$!
# The server prints its port once it listens.
for _ in $(seq 1 100); do
  grep -q "listening on port" "$root/run/scripted-server.txt" 2>/dev/null && break
  sleep 0.1
done

status=0
# The interface opens its window; without a display it runs under a virtual X server.
launcher=()
if [ -z "${DISPLAY:-}" ]; then
  launcher=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
# The default centre does not frame the client's units: centre on the hillside they walk up.
# Without --player-id the login window logs in; the input script types the login, takes
# the pictures and answers the disconnection dialog.
output=$("${launcher[@]}" "$build/bin/quelvaris" --role client --root "$root" --window \
  --input-script "$root/tools/scripted-server/scenarios/login-demo.uis" \
  --screenshot "$root/run/world.png" --center 102,101) || status=$?
echo "$output"
# What the session wrote (the options' OK among it) stays in run/ for a look.
cp "$settings" "$root/run/Settings.ini"
# The README's picture follows the main command's.
if [ "$status" -eq 0 ] && [ -f "$root/run/world.png" ]; then
  mkdir -p "$root/docs"
  cp "$root/run/world.png" "$root/docs/world.png"
fi
server_status=0
wait "$server" || server_status=$?
echo "--- scripted server (exit $server_status)"
cat "$root/run/scripted-server.txt"
log=$(printf '%s\n' "$output" | sed -n 's/^Log: //p')
if [ -n "$log" ] && [ -f "$log" ]; then
  echo "--- last lines of $log"
  tail -n 30 "$log"
fi
exit $(( status != 0 ? status : server_status ))
