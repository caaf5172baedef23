#!/usr/bin/env bash
# Installs what building, running and testing tellmar needs on Debian 12.
# Idempotent: when every package is already there it only checks.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  duktape-dev libopus-dev libgsm1-dev libbcg729-dev
  openssl libssl-dev zlib1g-dev python3 libxml2-utils ca-certificates
  libsqlite3-dev
  dnsmasq-base libsofia-sip-ua-dev sip-tester libsrtp2-dev
  ffmpeg libspandsp-dev tshark kamailio baresip-core
  sox libsox-fmt-base multimon-ng libtiff-tools libtiff-dev python3-dnslib
  libpcap-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
