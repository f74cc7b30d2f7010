#!/bin/sh
# Checks the Debian packages that a build (or the tests) need. As root the missing ones are
# installed; otherwise the one apt-get line to run is printed and the make stops. Optional
# packages (pictures, the comparison with astropy) are installed as root and never required.
set -e
case "$1" in
  build) packages="cmake g++ make pkg-config libboost-dev libsleef-dev libhwy-dev libplplot-dev plplot-driver-cairo pybind11-dev python3-dev python3-numpy python3-plotly libeigen3-dev nlohmann-json3-dev"
         optional="python3-distributed python3-matplotlib" ;;
  test)  packages="cmake g++ make pkg-config libboost-dev libsleef-dev libhwy-dev libplplot-dev plplot-driver-cairo libgtest-dev libbenchmark-dev clang libclang-rt-14-dev tmux pybind11-dev python3-dev python3-numpy python3-pytest python3-numpydoc python3-distributed python3-plotly chromium chromium-driver python3-selenium iproute2 libeigen3-dev python3-mpmath nlohmann-json3-dev"
         optional="python3-matplotlib python3-astropy" ;;
  bench) packages="cmake g++ make pkg-config libboost-dev libsleef-dev libhwy-dev libeigen3-dev nlohmann-json3-dev libplplot-dev plplot-driver-cairo libbenchmark-dev python3-astropy python3-numpy util-linux pybind11-dev python3-dev python3-distributed"
         optional="" ;;
  *) echo "usage: $0 build|test|bench" >&2; exit 2 ;;
esac
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done
missing_optional=""
for p in $optional; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing_optional="$missing_optional $p"
  fi
done
if [ "$(id -u)" = 0 ] && [ -n "$missing_optional" ]; then
  missing="$missing$missing_optional"
fi
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q || true
  apt-get install -y $missing
else
  echo "Missing packages:$missing. Install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
