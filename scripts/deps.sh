#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need; quick
# when they are all present already.
set -euo pipefail
packages=(cmake g++ ninja-build pkg-config libfftw3-dev libgtest-dev libgmock-dev
          libbenchmark-dev libreadline-dev python3 python3-numpy python3-scipy
          libsndfile1-dev libhdf5-dev libmysofa-dev libplplot-dev plplot-driver-cairo
          libpng-dev python3-h5py python3-soundfile python3-netcdf4 parallel
          clang libfuzzer-14-dev libomp-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
