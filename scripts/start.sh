#!/usr/bin/env bash
# Installs what is needed, builds, and starts tellmar in the foreground on
# its own working directory run/ inside the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
mkdir -p run
exec ./build/tellmar --no-daemon --dir run
