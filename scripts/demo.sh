#!/usr/bin/env bash
# The demo plant: installs what is missing, builds, creates the demo database
# (embedded engine) when it does not exist, starts velt-server on it and the
# controller simulator playing the plant's three controllers. Frames arrive, are
# recorded and answered, and the journal grows on the terminal. Ctrl+C stops both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
bin=${VELT_BUILD:-$root/build}/bin
base="$bin/Supervision-Demo.gdb"
# Creates the demo database, or brings an existing one up to the current schema.
"$bin/velt-db" --demo "$base"
# The simulated controllers answer on 2992: without root a program cannot bind
# the controllers' port 992. A site file beside the server says so once (it never
# overwrites a setting the user already has).
if [ ! -f "$bin/velt-server.reg" ]; then
  cat > "$bin/velt-server.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\ZAFO\VELTDemo]
"PortAutomates"=dword:00000bb0
REG
fi

"$bin/velt-server" /m "$@" &
serveur=$!
arrete() {
  kill "${simulateur:-0}" "${terminal:-0}" "${planning:-0}" 2>/dev/null || true
  kill -TERM "$serveur" 2>/dev/null || true
  wait "$serveur" 2>/dev/null || true
}
trap arrete INT TERM
sleep 3
# Every line of the demo plant runs its planned orders one after the other:
# each starts with its first order in production, cycles every 5 s, stops now
# and then with a cause, and changes over between two orders.
ofs_ligne() {  # first order code, then the 920 script's codes of the line
  local premier=$1 n=$2 liste=""
  [ -n "$premier" ] && liste="$premier,"
  for c in $n $((n + 1)) $((n + 2)); do liste="$liste$c:OF26$c,"; done
  echo "${liste%,}"
}
lignes=(
  "127.0.0.2/1=$(ofs_ligne 1:OF24001 101)" "127.0.0.2/2=$(ofs_ligne 2:OF24002 105)"
  "127.0.0.2/3=$(ofs_ligne '' 109)" "127.0.0.2/4=$(ofs_ligne '' 113)" "127.0.0.2/5=$(ofs_ligne '' 117)"
  "127.0.0.3/1=$(ofs_ligne 3:OF24003 121)" "127.0.0.3/2=$(ofs_ligne '' 125)" "127.0.0.3/3=$(ofs_ligne '' 129)"
  "127.0.0.3/4=$(ofs_ligne '' 133)"
  "127.0.0.4/1=$(ofs_ligne '' 137)" "127.0.0.4/2=$(ofs_ligne '' 141)" "127.0.0.4/3=$(ofs_ligne '' 145)"
)
args=()
for l in "${lignes[@]}"; do args+=(--of-ligne "$l"); done
"$bin/velt-simulateur" --automates 127.0.0.2/5,127.0.0.3/4,127.0.0.4/3 --port 2992 \
  --serveur 127.0.0.1:2001 --production --cycle 5000 --empreintes 2 --rebut 20 --carton 50 \
  --arret 40 --duree-arret 4 --etat-arret 6000 --causes-arret 6001,6002,6003 --etat-marche 4000 \
  --cycles-par-of 120 --etat-changement 3001 --duree-changement 6 "${args[@]}" > /dev/null &
simulateur=$!
# With a screen, both halves of the product: the shop-floor terminal and the
# planning client. A plant keeps planning and tracking on different computers
# (each refuses to start beside the other); the demo runs the planning client
# under a guard scope of its own so that one computer shows everything.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/velt-terminal" &
  terminal=$!
  VELT_GUARD_SCOPE=demo-planning "$bin/tremolan" /alias:"$base" &
  planning=$!
fi
echo "Démo en cours (Ctrl+C pour arrêter). Un terminal en ligne de commande :"
echo "  $bin/velt-liaison --duree 0 INIT_ETATS INIT_ATELIER INIT=1"
wait "$serveur"
