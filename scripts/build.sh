#!/usr/bin/env bash
# Configures and builds tellmar. Extra arguments go to cmake; a -D given
# there wins over the defaults below. Every option is passed on every run,
# so one given once (say -DTELLMAR_SANITIZE=ON) does not stay on in the
# CMake cache for the runs after it.
#   BUILD_DIR     build tree (default build)
#   BUILD_TARGET  what to build, blank-separated (default everything: server,
#                 tests, benchmarks)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
defaults=(
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DTELLMAR_SANITIZE=OFF
  -DTELLMAR_TESTS=ON
  -DTELLMAR_BENCH=ON
  -DTELLMAR_LIBFUZZER=OFF
)
# cmake applies -D arguments in order, so the caller's come last.
cmake -S . -B "$build_dir" -G Ninja --no-warn-unused-cli "${defaults[@]}" "$@" >/dev/null
targets=()
read -r -a targets <<<"${BUILD_TARGET:-}"
target_args=()
if ((${#targets[@]})); then target_args=(--target "${targets[@]}"); fi
cmake --build "$build_dir" -j "$(nproc)" "${target_args[@]}"
