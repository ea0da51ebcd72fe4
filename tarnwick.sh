#!/usr/bin/env bash
# tarnwick.sh: installs the Debian packages that are missing, builds with CMake, then starts the
# program (`./tarnwick.sh run [ARGS...]`), runs every test (`./tarnwick.sh test`) or installs the
# program and its manual page (`./tarnwick.sh install [PREFIX]`).
set -euo pipefail

# Debian packages to build and run the program (make is the build tool CMake drives).
# librsvg and cairo: their headers, for the PNG and PDF plots, which load the libraries while the
# program runs (pkg-config finds the headers). libsndfile: its header, for the sound files `signal`
# reads, which load the library (libsndfile1) while the program runs.
RUN_PACKAGES=(cmake make g++ libcli11-dev nlohmann-json3-dev libfast-float-dev pkg-config librsvg2-dev libcairo2-dev libsndfile1-dev)
# Debian packages the tests need in addition (groff-base: the check that the manual page renders;
# chromium and poppler-utils: the report opened, shot and printed in a real browser).
TEST_PACKAGES=(libgtest-dev libgmock-dev python3 libxml2-utils librsvg2-bin libpng-dev poppler-utils groff-base chromium)

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The user's build (warnings do not stop it) and the test build (warnings are errors) differ in
# their options, so each has its own folder and neither rebuilds the other's files.
RUN_BUILD="$ROOT/build"
TEST_BUILD="$ROOT/build-test"
JOBS="${JOBS:-$(nproc)}"

say() {
  printf 'tarnwick.sh: %s\n' "$*" >&2
}

usage() {
  cat <<'EOF'
usage: ./tarnwick.sh run [ARGS...]   build the program and start it with ARGS
       ./tarnwick.sh test            build the program and its tests and run every test
       ./tarnwick.sh build           build the program only
       ./tarnwick.sh install [PREFIX]
                                     build the program and install PREFIX/bin/tarnwick and its
                                     manual page PREFIX/share/man/man1/tarnwick.1 (PREFIX: default
                                     /usr/local as root, ~/.local for another user)
Missing Debian packages are installed first (as root), or the sudo line that installs them is
printed. JOBS sets the number of parallel compile jobs (default: all processors).
EOF
}

# install_missing PACKAGE...: installs every package dpkg does not list as installed; as
# another user than root it prints the one sudo line that is needed and stops.
install_missing() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg -s "$package" 2>/dev/null | grep -x 'Status: install ok installed' >/dev/null; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    say "all needed Debian packages are installed"
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    say "these Debian packages are missing: ${missing[*]}"
    say "install them with the line below, then run this command again:"
    printf 'sudo apt-get install %s\n' "${missing[*]}" >&2
    exit 1
  fi
  say "installing the missing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q </dev/null
  apt-get install -y -q "${missing[@]}" </dev/null
}

# build FOLDER CMAKE_OPTION...: configures the folder and builds everything configured in it.
build() {
  local folder="$1"
  shift
  say "configuring $folder"
  cmake -S "$ROOT" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  say "building in $folder with $JOBS jobs"
  cmake --build "$folder" -j "$JOBS"
}

command="${1:-}"
case "$command" in
  run | build)
    shift
    # Everything the script itself prints goes to standard error, so that standard output
    # carries only what the program writes.
    install_missing "${RUN_PACKAGES[@]}" >&2
    build "$RUN_BUILD" -DTARNWICK_TESTS=OFF -DTARNWICK_WERROR=OFF >&2
    if [ "$command" = build ]; then
      say "built $RUN_BUILD/tarnwick"
      exit 0
    fi
    say "starting $RUN_BUILD/tarnwick in $(pwd)"
    exec "$RUN_BUILD/tarnwick" "$@"
    ;;
  test)
    install_missing "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build "$TEST_BUILD" -DTARNWICK_TESTS=ON -DTARNWICK_WERROR=ON
    say "running every test"
    ctest --test-dir "$TEST_BUILD" --output-on-failure -j "$JOBS"
    say "every test passed"
    ;;
  install)
    shift
    if [ $# -gt 1 ]; then
      usage >&2
      exit 2
    fi
    if [ $# -eq 1 ]; then
      prefix="$1"
    elif [ "$(id -u)" -eq 0 ]; then
      prefix=/usr/local
    else
      prefix="$HOME/.local"
    fi
    install_missing "${RUN_PACKAGES[@]}" >&2
    build "$RUN_BUILD" -DTARNWICK_TESTS=OFF -DTARNWICK_WERROR=OFF >&2
    say "installing into $prefix"
    cmake --install "$RUN_BUILD" --prefix "$prefix" >&2
    say "installed $prefix/bin/tarnwick and $prefix/share/man/man1/tarnwick.1"
    case ":$PATH:" in
      *":$prefix/bin:"*) ;;
      *) say "$prefix/bin is not on your PATH; add it, as in: export PATH=\"$prefix/bin:\$PATH\"" ;;
    esac
    ;;
  -h | --help | help)
    usage
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
