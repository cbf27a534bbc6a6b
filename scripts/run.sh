#!/usr/bin/env bash
# Runs Ravlo Zeveru against the local development account service, with a demo account ready to
# unlock: bash scripts/run.sh
#
# Everything lives in a profile folder of its own (build/demo-profile): the user's real
# configuration is never touched. Ctrl+C stops both programs.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
PROFILE=${RZ_PROFILE:-$ROOT/build/demo-profile}
BUILD=${RZ_BUILD_DIR:-$ROOT/build/native}

say() { printf '%s\n' "$*"; }

if [ "${RZ_SKIP_SETUP:-}" != 1 ]; then
  bash "$ROOT/scripts/setup.sh" >/dev/null
fi
if [ "${RZ_SKIP_BUILD:-}" != 1 ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target ravlo-bureau ravlo-devservice >/dev/null
fi

mkdir -p "$PROFILE/bin" "$PROFILE/config" "$PROFILE/state" "$PROFILE/service"
chmod 700 "$PROFILE"
OPENED="$PROFILE/opened.log"
: >"$OPENED"
# Notes the page address, then hands it to the desktop's own opener when there is one.
cat >"$PROFILE/bin/xdg-open" <<OPENER
#!/bin/sh
printf '%s\n' "\$1" >> "$OPENED"
PATH="$PATH"
command -v xdg-open >/dev/null 2>&1 && exec xdg-open "\$1" >/dev/null 2>&1
exit 0
OPENER
chmod +x "$PROFILE/bin/xdg-open"

export XDG_CONFIG_HOME="$PROFILE/config" XDG_STATE_HOME="$PROFILE/state"
export PATH="$PROFILE/bin:$PATH"

SERVICE_PID="" BUREAU_PID=""
stop() {
  trap - INT TERM EXIT
  [ -n "$BUREAU_PID" ] && kill "$BUREAU_PID" 2>/dev/null || true
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM
trap stop EXIT

rm -f "$PROFILE/service.port" "$XDG_CONFIG_HOME/Ravlo/run.json"
"$BUILD/tools/devservice/ravlo-devservice" --demo --data "$PROFILE/service" \
  --port-file "$PROFILE/service.port" >"$PROFILE/service.log" 2>&1 &
SERVICE_PID=$!
for _ in $(seq 100); do [ -s "$PROFILE/service.port" ] && break; sleep 0.1; done
[ -s "$PROFILE/service.port" ] || { cat "$PROFILE/service.log"; exit 1; }
SERVER="http://127.0.0.1:$(cat "$PROFILE/service.port")"

# Remember the service's address as a completed login would, keeping the sealed secret keys of
# earlier runs.
mkdir -p "$XDG_CONFIG_HOME/Ravlo"
chmod 700 "$XDG_CONFIG_HOME/Ravlo"
CONF="$XDG_CONFIG_HOME/Ravlo/zeveru.json"
node -e '
  const fs = require("fs");
  const [file, server] = process.argv.slice(1);
  let c = {};
  try { c = JSON.parse(fs.readFileSync(file, "utf8")); } catch {}
  const out = { server, email: "demo@ravlo.test", token: "", secrets: c.secrets ?? null };
  fs.writeFileSync(file, JSON.stringify(out, null, 1), { mode: 0o600 });
' "$CONF" "$SERVER"

"$BUILD/src/ravlo-bureau" &
BUREAU_PID=$!
for _ in $(seq 100); do [ -s "$OPENED" ] && break; sleep 0.1; done

say "Ravlo Zeveru tourne avec le service de développement ($SERVER)."
grep -E '^  ' "$PROFILE/service.log" | sed -n '1,3p' | sed -E \
  -e 's/^ *email *: /Email             : /' \
  -e 's/^ *mot de passe *: /Mot de passe      : /' \
  -e 's/^ *clé secrète *: /Clé secrète       : /'
say "Page              : $(head -n 1 "$OPENED")"
say "Ctrl+C pour arrêter."
wait "$BUREAU_PID" || true
