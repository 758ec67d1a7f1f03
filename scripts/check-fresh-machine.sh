#!/usr/bin/env bash
# Proves the set-up from nothing: the README's commands and CI in fresh Debian bookworm roots, with each phase's time.
#
# Usage (as root): scripts/check-fresh-machine.sh [--keep] [--root DIR] [tests|ci|game]...
# Makes a minimal bookworm root with debootstrap (installed with apt-get when missing) from the mirror
# the machine's own apt sources name, with the same binary sources and nothing of the machine's caches,
# and runs, each from a clean clone of this repository's HEAD with ../shared beside it:
#   tests  scripts/run-tests.sh in a fresh root,
#   ci     then .ci/run in the same root (as CI runs it, CI=true),
#   game   scripts/run-game.sh -headless (the game starts and ends at once) in a second fresh root.
# Without names it runs all three. Each root gets /proc, /dev, /dev/pts, /dev/shm, /sys and a tmpfs
# /tmp; all are unmounted on every way out, and the roots are deleted unless --keep is given. Logs go
# to DIR/logs (DIR is /var/tmp/tandrel-fresh by default). Ends with every run's exit code, and fails
# when one is not 0. Uncommitted changes are not part of the clone.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=/var/tmp/tandrel-fresh
keep=
runs=()
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=1 ;;
    --root) work=$2; shift ;;
    tests | ci | game) runs+=("$1") ;;
    *) echo "check-fresh-machine: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
[ ${#runs[@]} -gt 0 ] || runs=(tests ci game)
[ "$(id -u)" -eq 0 ] || { echo "check-fresh-machine: run as root (debootstrap, chroot, mounts)" >&2; exit 1; }

logs=$work/logs
base=$work/base
# The folder inside a root that holds the clones and the shared folder beside them.
readonly INNER_WORK=/work
# The variables a fresh machine's root shell has; nothing else of this machine's environment goes in.
readonly ROOT_ENV=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive)

mounted=()
roots=()
root=
results=()

log() { echo "check-fresh-machine: $*"; }

mount_root() {
  local root=$1
  mkdir -p "$root/proc" "$root/sys" "$root/dev" "$root/tmp"
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
  mount --bind /dev "$root/dev" && mounted+=("$root/dev")
  mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
  mount -t tmpfs tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp" && mounted+=("$root/tmp")
}

# Ends what still runs inside a root (a display server, a wineserver, a sound server), by process id.
stop_root_processes() {
  local root=$1 proc pids=()
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && pids+=("${proc#/proc/}")
  done
  [ ${#pids[@]} -eq 0 ] || kill -KILL "${pids[@]}" 2>/dev/null || true
}

cleanup() {
  local i root
  for root in "${roots[@]}"; do stop_root_processes "$root"; done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" || true
  done
  mounted=()
  if [ -z "$keep" ]; then
    for root in "${roots[@]}" "$base"; do rm -rf --one-file-system "$root"; done
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ensure_debootstrap() {
  command -v debootstrap >/dev/null && return 0
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
}

# The minimal root every run copies, on the main archive of the machine's own sources.
make_base() {
  local list archive start
  list=$(TANDREL_PACKAGES_READY=1 "$top/scripts/setup-packages.sh" --binary-list)
  archive=$(awk '/^URIs:/ {uri = $2} /^Suites: bookworm$/ {print uri; exit}' <<<"$list")
  [ -n "$archive" ] || { log "the machine's apt sources name no bookworm archive"; exit 1; }
  rm -rf --one-file-system "$base"
  start=$(date +%s)
  debootstrap --variant=minbase bookworm "$base" "$archive" >"$logs/debootstrap.log" 2>&1 ||
    { tail -n 20 "$logs/debootstrap.log"; exit 1; }
  log "debootstrap: $(($(date +%s) - start)) s"
  # The stock sources of a Debian 12 machine: binary packages only, no deb-src lines.
  rm -f "$base/etc/apt/sources.list"
  printf '%s\n' "$list" >"$base/etc/apt/sources.list.d/debian.sources"
  cp /etc/resolv.conf "$base/etc/resolv.conf"
}

# A copy of the base root, mounted, with the shared folder in place; sets root.
new_root() {
  root=$work/root-$1
  rm -rf --one-file-system "$root"
  cp -a "$base" "$root"
  roots+=("$root")
  mkdir -p "$root$INNER_WORK"
  cp -a "$top/../shared" "$root$INNER_WORK/shared"
  mount_root "$root"
}

# A clean clone of this repository's HEAD at INNER_WORK/NAME inside the root.
clone_into() {
  local root=$1 name=$2 dest
  dest=$root$INNER_WORK/$name
  git clone --quiet --no-hardlinks --no-checkout "$top" "$dest"
  git -C "$dest" checkout --quiet --detach "$(git -C "$top" rev-parse HEAD)"
}

# Runs a command in a clone inside the root, as root with a fresh machine's environment; records its
# exit code and prints its phase times. run_in_root LABEL ROOT CLONE [VAR=VALUE...] -- COMMAND...
run_in_root() {
  local label=$1 root=$2 clone=$3 start code extra=()
  shift 3
  while [ "$1" != -- ]; do extra+=("$1"); shift; done
  shift
  start=$(date +%s)
  set +e
  chroot "$root" /usr/bin/env -i "${ROOT_ENV[@]}" "${extra[@]}" \
    /bin/bash -c 'cd "$1" && shift && exec "$@"' _ "$INNER_WORK/$clone" "$@" </dev/null >"$logs/$label.log" 2>&1
  code=$?
  set -e
  grep -E '^(setup|tests): ' "$logs/$label.log" | sed "s/^/  $label: /" || true
  log "$label: $(($(date +%s) - start)) s in all, exit code $code (log $logs/$label.log)"
  results+=("$label=$code")
  stop_root_processes "$root"
}

wanted() { [[ " ${runs[*]} " == *" $1 "* ]]; }

run_tests_root() {
  new_root tests
  if wanted tests; then
    clone_into "$root" clone-tests
    run_in_root run-tests "$root" clone-tests -- scripts/run-tests.sh
  fi
  if wanted ci; then
    clone_into "$root" clone-ci
    run_in_root ci "$root" clone-ci CI=true -- bash .ci/run
  fi
}

run_game_root() {
  new_root game
  clone_into "$root" clone-game
  run_in_root run-game "$root" clone-game -- scripts/run-game.sh -headless
}

mkdir -p "$logs"
[ -z "$(git -C "$top" status --porcelain)" ] || log "uncommitted changes are left out: the clone is of HEAD"
ensure_debootstrap
make_base
if wanted tests || wanted ci; then run_tests_root; fi
if wanted game; then run_game_root; fi
log "nproc $(nproc); exit codes: ${results[*]}"
for result in "${results[@]}"; do
  [ "${result#*=}" = 0 ] || exit 1
done
