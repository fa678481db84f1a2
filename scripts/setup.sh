# Installs what the build needs when it is missing (Debian packages), then configures and builds.
# Sourced by scripts/check and scripts/example; BUILD_DIR and CMAKE_ARGS may be set by the caller.
set -euo pipefail

orlo_install() {  # orlo_install PACKAGE...: Debian packages, with sudo unless root
  echo "Installing: $*"
  local SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$@" >/dev/null
}

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
command -v g++ >/dev/null 2>&1 || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
if [ ${#need[@]} -gt 0 ]; then
  orlo_install "${need[@]}"
fi

orlo_build() {  # orlo_build DIR [cmake args...] [-- ninja targets...]; JOBS, when set, limits ninja's jobs
  local dir=$1
  shift
  local args=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=("$@")
  cmake -S "$ROOT" -B "$dir" -G Ninja "${args[@]}" >/dev/null
  ninja -C "$dir" ${JOBS:+-j "$JOBS"} "${targets[@]}"
}
