#!/usr/bin/env bash
# Installs what is needed, builds the server and its set-up tool alone (no
# tests, no benchmarks) in their own build tree build-server/, and starts
# the server in the foreground on its own working directory run/ inside the
# checkout. Extra arguments go to cmake (for example -DTELLMAR_SANITIZE=ON
# for this run only).
#
# The first run prepares run/ with tellmar-setup: SIP on UDP and TCP port
# 5060 of every address, a domain named after this machine (its full host
# name, else pbx.localdomain) that also takes every unknown name, and the
# extensions 100 and 101 with drawn passwords in run/accounts.txt (readable
# by the owner only). It works in run.new/ and renames it to run/ only when
# all of it is done, so an interrupted first run starts afresh. Later runs
# use run/ as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=build-server BUILD_TARGET="tellmar tellmar-setup" \
  bash scripts/build.sh -DTELLMAR_TESTS=OFF -DTELLMAR_BENCH=OFF "$@"
setup=./build-server/tellmar-setup

if [ ! -d run ]; then
  rm -rf run.new
  # The first run also makes the administrator password, in a file that
  # ends up in run/.
  "$setup" run.new settings --sip-port 5060 2> >(sed 's#/run\.new/#/run/#' >&2)
  domain=$(hostname -f 2>/dev/null | tr 'A-Z' 'a-z' || true)
  case "$domain" in
    *.*) ;;
    *) domain=pbx.localdomain ;;
  esac
  if ! "$setup" run.new domain "$domain" localhost 2>/dev/null; then
    domain=pbx.localdomain
    "$setup" run.new domain "$domain" localhost
  fi
  "$setup" run.new extension "$domain" 100
  "$setup" run.new extension "$domain" 101
  mv run.new run
fi

address=$(hostname -I 2>/dev/null | awk '{print $1}')
echo "SIP: UDP and TCP port 5060 on ${address:-every address of this machine}"
echo "Accounts (number@domain password): $(pwd)/run/accounts.txt"
exec ./build-server/tellmar --no-daemon --dir run
