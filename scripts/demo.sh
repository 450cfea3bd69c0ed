#!/usr/bin/env bash
# The demo plant: installs what is missing, builds, creates the demo database
# (embedded engine) when it does not exist, starts velt-server on it and the
# controller simulator playing the plant's three controllers. Frames arrive, are
# recorded and answered, and the journal grows on the terminal. Ctrl+C stops both.
#
# A demo database is kept from one run to the next, with what was produced:
# --neuve starts again from a fresh one. Other arguments go to velt-server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
neuve=0
serveur_args=()
for a in "$@"; do
  if [ "$a" = "--neuve" ]; then neuve=1; else serveur_args+=("$a"); fi
done
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
bin=${VELT_BUILD:-$root/build}/bin
base="$bin/Supervision-Demo.gdb"
if [ "$neuve" = 1 ]; then
  rm -f "$base"
fi
# Creates the demo database, or brings an existing one up to the current schema,
# and lists for the simulator each line's orders as the database holds them.
ordres="$bin/simulation-demo.txt"
"$bin/velt-db" --demo --simulation "$ordres" "$base"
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

"$bin/velt-server" /m ${serveur_args[@]+"${serveur_args[@]}"} &
serveur=$!
arrete() {
  kill "${simulateur:-0}" "${terminal:-0}" "${planning:-0}" 2>/dev/null || true
  kill -TERM "$serveur" 2>/dev/null || true
  wait "$serveur" 2>/dev/null || true
}
trap arrete INT TERM
sleep 3
# Every line of the demo plant runs its orders one after the other, as the
# database has them: the running one first, then those planned on it, each with
# its tool's cavities, its article's cartons, what is left of its quantity and
# the cycle time of its rate. A line stops now and then with a cause, and
# changes over between two orders.
args=()
while IFS= read -r l; do
  [ -n "$l" ] && args+=(--of-ligne "$l")
done < "$ordres"
"$bin/velt-simulateur" --automates 127.0.0.2/5,127.0.0.3/4,127.0.0.4/3 --port 2992 \
  --serveur 127.0.0.1:2001 --production --cycle 5000 --rebut 20 \
  --arret 40 --duree-arret 4 --etat-arret 6000 --causes-arret 6001,6002,6003 --etat-marche 4000 \
  --etat-changement 3001 --duree-changement 6 ${args[@]+"${args[@]}"} > /dev/null &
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
