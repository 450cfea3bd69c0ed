#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tracking server in the foreground.
# Ctrl+C stops it cleanly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${VELT_BUILD:-$root/build}
echo "velt-server démarre (Ctrl+C pour l'arrêter)."
exec "$build/bin/velt-server" /m "$@"
