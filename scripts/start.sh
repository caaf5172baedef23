#!/usr/bin/env bash
# Installs what is needed, builds the server alone (no tests, no benchmarks)
# in its own build tree build-server/, and starts it in the foreground on
# its own working directory run/ inside the checkout. Extra arguments go to
# cmake (for example -DTELLMAR_SANITIZE=ON for this run only).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=build-server BUILD_TARGET=tellmar \
  bash scripts/build.sh -DTELLMAR_TESTS=OFF -DTELLMAR_BENCH=OFF "$@"
mkdir -p run
exec ./build-server/tellmar --no-daemon --dir run
