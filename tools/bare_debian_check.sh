#!/usr/bin/env bash
# Checks the two commands of the README on a minimal Debian 12 root that holds only git: clones
# the current commit into the root, checks that a user other than root gets the sudo line, then,
# as root with no terminal and no standard input, runs ./tarnwick.sh test and ./tarnwick.sh run
# with a scripted dialogue. Run it by hand as root on a Debian host (it is not part of CI):
#   tools/bare_debian_check.sh [ROOT] [MIRROR]
# ROOT (default /work/bare-root) is made with debootstrap when it does not exist yet; MIRROR is
# the Debian mirror for debootstrap (default http://deb.debian.org/debian). The root's apt sources
# are the host's. Everything mounted is unmounted at the end.
set -euo pipefail

root="${1:-/work/bare-root}"
mirror="${2:-http://deb.debian.org/debian}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
clean_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

say() {
  printf '\n== %s\n' "$*"
}

# in_root COMMAND...: runs a command in the root as root, in a new session with no terminal,
# with a clean environment as CI has it.
in_root() {
  setsid --wait chroot "$root" /usr/bin/env -i HOME=/root PATH="$clean_path" CI=true JOBS=2 "$@"
}

if [ "$(id -u)" -ne 0 ]; then
  echo "run this check as root" >&2
  exit 1
fi

if [ ! -d "$root" ]; then
  say "making a minimal Debian 12 root in $root"
  debootstrap --variant=minbase bookworm "$root" "$mirror"
  rm -f "$root/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  in_root apt-get update -q </dev/null
  in_root /usr/bin/env DEBIAN_FRONTEND=noninteractive apt-get install -y -q git </dev/null
  in_root sh -c 'apt-get clean && rm -rf /var/lib/apt/lists/*'
fi

mounted=()
# mount_in_root ARGS... TARGET: mounts and remembers the target for the unmount at the end.
mount_in_root() {
  mount "$@"
  mounted+=("${!#}")
}
unmount_all() {
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
    umount "${mounted[index]}" || echo "could not unmount ${mounted[index]}" >&2
  done
}
trap unmount_all EXIT
mount_in_root -t proc proc "$root/proc"
mount_in_root -t sysfs sysfs "$root/sys"
mount_in_root --bind /dev "$root/dev"
mount_in_root --bind /dev/pts "$root/dev/pts"

# shellcheck disable=SC2016 # dpkg-query expands the fields itself
say "packages in the root: $(in_root dpkg-query -W -f='${binary:Package}\n' | wc -l)," \
  "of them git, make, cmake, g++, python3:"
# shellcheck disable=SC2016
in_root dpkg-query -W -f='${binary:Package} ${db:Status-Status}\n' git make cmake g++ python3 \
  2>&1 || true

# The clone goes to /srv, which another user than root may read.
say "cloning $(git -C "$repo" rev-parse --short HEAD) into $root/srv/tarnwick"
rm -rf "$root/srv/tarnwick" "$root/root/runcheck"
git clone -q --no-hardlinks "$repo" "$root/srv/tarnwick"
git -C "$root/srv/tarnwick" checkout -q "$(git -C "$repo" rev-parse HEAD)"

if in_root dpkg -s cmake >/dev/null 2>&1; then
  say "cmake is installed in the root already: the check as another user than root is skipped"
else
  say "as another user than root: ./tarnwick.sh test must print the sudo line and stop"
  status=0
  setsid --wait chroot --userspec=nobody:nogroup "$root" /usr/bin/env -i HOME=/tmp \
    PATH="$clean_path" sh -c 'cd /srv/tarnwick && ./tarnwick.sh test' </dev/null || status=$?
  echo "exit status $status"
  [ "$status" -eq 1 ]
fi

say "as root, no terminal, no standard input: ./tarnwick.sh test"
in_root sh -c 'cd /srv/tarnwick && ./tarnwick.sh test' </dev/null

say "as root, no terminal, scripted answers 'in.txt 4 1 out.txt': ./tarnwick.sh run"
mkdir -p "$root/root/runcheck"
cp "$repo/examples/seat_third_octave.txt" "$root/root/runcheck/in.txt"
status=0
printf 'in.txt 4 1 out.txt\n' |
  in_root sh -c 'cd /root/runcheck && /srv/tarnwick/tarnwick.sh run' || status=$?
echo
echo "exit status $status; files written: $(cd "$root/root/runcheck" && echo *)"
[ "$status" -eq 0 ]
echo "out.txt starts:"
head -4 "$root/root/runcheck/out.txt"

say "the check passed"
