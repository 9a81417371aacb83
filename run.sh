#!/usr/bin/env bash
# Installs what is missing, builds, starts the local cloud and opens Tindrel.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh

data="${XDG_DATA_HOME:-$HOME/.local/share}/tindrel-cloud"
mkdir -p "$data"
log="$data/tindrel-cloud.log"

cloud_pid=""
cleanup() {
    if [ -n "$cloud_pid" ]; then
        kill "$cloud_pid" 2>/dev/null || true
        wait "$cloud_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT INT TERM

# The local cloud listens on its default ports; one already running is reused.
if (exec 3<>/dev/tcp/127.0.0.1/9000) 2>/dev/null; then
    echo "tindrel-cloud est déjà lancé (127.0.0.1:9000)."
else
    ./build/bin/tindrel-cloud --data "$data" >"$log" 2>&1 &
    cloud_pid=$!
    for _ in $(seq 1 100); do
        grep -q '^ready' "$log" 2>/dev/null && break
        if ! kill -0 "$cloud_pid" 2>/dev/null; then
            echo "tindrel-cloud n'a pas démarré ; voir $log" >&2
            cloud_pid=""
            break
        fi
        sleep 0.1
    done
    [ -n "$cloud_pid" ] && echo "tindrel-cloud lancé, données dans $data"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Aucun affichage trouvé : Tindrel s'ouvre dans un écran virtuel (Xvfb)."
    xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bin/tindrel "$@"
else
    ./build/bin/tindrel "$@"
fi
