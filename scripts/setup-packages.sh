#!/usr/bin/env bash
# The one owner of the machine's packages and package sources: installs what is missing and keeps the lists of source packages.
#
# Usage: scripts/setup-packages.sh               the packages, with a deb-src list for bookworm
#        scripts/setup-packages.sh --trixie DIR  also writes DIR/apt.conf, a private apt set-up that
#                                                knows trixie's source packages (APT_CONFIG=DIR/apt.conf)
#        scripts/setup-packages.sh --binary-list only prints the machine's bookworm package sources
#                                                as a deb822 list (to give a new root the same mirror)
# Every mirror comes from the machine's own apt sources. Run as root when something is missing.
# TANDREL_PACKAGES_READY=1 in the environment (set by scripts/setup.sh) skips the package check.
set -euo pipefail

readonly DEB_SRC_LIST=/etc/apt/sources.list.d/tandrel-deb-src.sources
# The suites whose source packages the third-party and anchor builds fetch.
readonly SOURCE_SUITES='^bookworm(-updates|-security)?$'

readonly PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine wine64 xvfb xauth libgl1-mesa-dri
  cmake ninja-build ccache dpkg-dev python3 unicode-data xz-utils ca-certificates
  gcc g++ bison flex mingw-w64-tools universal-ctags
  libfreetype-dev libpng-dev fonts-dejavu-core fonts-cantarell
  vorbis-tools pulseaudio
  python3-websockets openssl
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
)

die() { echo "setup-packages: $*" >&2; exit 1; }

missing_packages() {
  local installed
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
    awk '$NF == "installed" {print $1}' || true)
  local p
  for p in "${PACKAGES[@]}"; do
    grep -qx "$p" <<<"$installed" || echo "$p"
  done
}

# The machine's binary sources as "URI|suite|components|signed-by" lines, one-line and deb822 forms
# alike; the project's own list is left out.
binary_sources() {
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  local f
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$DEB_SRC_LIST" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk '
    function flush(   i, n, u, s, us, ss) {
      if (types ~ /(^| )deb( |$)/ && enabled != "no") {
        n = split(uris, us, " "); split(suites, ss, " ")
        for (i = 1; i <= n; i++) for (s in ss) print us[i] "|" ss[s] "|" comps "|" signed
      }
      types = uris = suites = comps = signed = enabled = ""
    }
    FNR == 1 { flush() }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      if ($0 ~ /^#/) next
      key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
      if (key == "types") types = $0; else if (key == "uris") uris = $0
      else if (key == "suites") suites = $0; else if (key == "components") comps = $0
      else if (key == "signed-by") signed = $0; else if (key == "enabled") enabled = $0
      next
    }
    $1 == "deb" {
      signed = ""; i = 2
      if ($2 ~ /^\[/) {
        for (; i <= NF; i++) {
          if ($i ~ /^\[?signed-by=/) { signed = $i; sub(/^\[?signed-by=/, "", signed); sub(/\]$/, "", signed) }
          if ($i ~ /\]$/) { i++; break }
        }
      }
      c = ""; for (j = i + 2; j <= NF; j++) c = c (c == "" ? "" : " ") $j
      print $i "|" $(i + 1) "|" c "|" signed
      signed = ""
    }
    END { flush() }
  ' "${files[@]}"
}

# One deb822 stanza: source_stanza TYPE URI SUITE COMPONENTS SIGNED-BY.
source_stanza() {
  local type=$1 uri=$2 suite=$3 comps=$4 signed=$5
  printf 'Types: %s\nURIs: %s\nSuites: %s\nComponents: %s\n' "$type" "$uri" "$suite" "${comps:-main}"
  [ -z "$signed" ] || printf 'Signed-By: %s\n' "$signed"
  printf '\n'
}

# A list of the given type for the bookworm suites the machine installs from.
bookworm_list() {
  local type=$1 uri suite comps signed
  binary_sources | sort -u | while IFS='|' read -r uri suite comps signed; do
    [[ ! $suite =~ $SOURCE_SUITES ]] || source_stanza "$type" "$uri" "$suite" "$comps" "$signed"
  done
}

# The main archive the machine installs bookworm from, as "URI|suite|components|signed-by".
main_archive() {
  binary_sources | awk -F'|' '$2 == "bookworm" {print; exit}'
}

# Writes the deb-src list when it differs from the one wanted; prints "changed" then.
ensure_deb_src_list() {
  local wanted
  wanted=$(bookworm_list deb-src)
  [ -n "$wanted" ] || die "the machine's apt sources name no bookworm archive to take source packages from"
  if [ ! -f "$DEB_SRC_LIST" ] || [ "$(cat "$DEB_SRC_LIST")" != "$wanted" ]; then
    printf '%s\n' "$wanted" >"$DEB_SRC_LIST"
    echo changed
  fi
}

ensure_packages() {
  local missing list_changed=
  mapfile -t missing < <(missing_packages)
  if [ "$(id -u)" -ne 0 ]; then
    [ ${#missing[@]} -eq 0 ] || die "missing packages (${missing[*]}); run as root so they can be installed"
    [ -f "$DEB_SRC_LIST" ] || die "no source package list yet; run as root so it can be written"
    return 0
  fi
  # The source list is written first, so one update fetches both kinds of index.
  list_changed=$(ensure_deb_src_list)
  [ ${#missing[@]} -gt 0 ] || [ -n "$list_changed" ] || return 0
  apt-get update -qq
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "setup: installing ${missing[*]}" >&2
  # dpkg's unsafe-io skips its syncs after each file: a crash mid-install is repaired by installing
  # again, and a fresh machine's few hundred packages unpack in a fraction of the time.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-unsafe-io "${missing[@]}" >/dev/null
}

# A private apt set-up in DIR whose only sources are trixie's source packages from the main archive,
# so the machine's own lists stay bookworm.
write_trixie_config() {
  local dir=$1 uri suite comps signed
  IFS='|' read -r uri suite comps signed <<<"$(main_archive)"
  [ -n "$uri" ] || die "the machine's apt sources name no bookworm archive to take trixie's sources from"
  mkdir -p "$dir/parts" "$dir/lists/partial"
  source_stanza deb-src "$uri" trixie main "$signed" >"$dir/parts/trixie.sources"
  cat >"$dir/apt.conf" <<EOF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$dir/parts";
Dir::State::Lists "$dir/lists";
APT::Sandbox::User "root";
EOF
}

if [ "${1:-}" = --binary-list ]; then
  bookworm_list deb
  exit 0
fi
[ "${TANDREL_PACKAGES_READY:-}" = 1 ] || ensure_packages
if [ "${1:-}" = --trixie ]; then
  [ -n "${2:-}" ] || die "--trixie needs a folder"
  write_trixie_config "$2"
fi
