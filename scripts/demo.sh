#!/usr/bin/env bash
# Installs what is missing, builds, then runs the demo: a real invoice e-mailed with its PDF
# to a local capture SMTP server, and the message it received shown decoded.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vntemail
exec build/cli/vntemail demo "$@"
