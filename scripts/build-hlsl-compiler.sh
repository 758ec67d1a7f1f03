#!/usr/bin/env bash
# Builds the native HLSL-to-byte-code tool from the HLSL compiler in Debian trixie's wine 10.0 source.
#
# The last line of stdout is the tool's path; progress goes to stderr. Cached outside the repository
# (TANDREL_TOOLS_CACHE, default ~/.cache/tandrel/tools). Its packages and the private apt set-up that knows
# trixie's sources come from scripts/setup-packages.sh (run as root the first time: the source is downloaded).
set -euo pipefail

SCRIPT_PATH="$(readlink -f "${BASH_SOURCE[0]}")"
REPO_DIR="$(cd "$(dirname "$SCRIPT_PATH")/.." && pwd)"
readonly SCRIPT_PATH REPO_DIR
readonly CACHE_ROOT="${TANDREL_TOOLS_CACHE:-${HOME:?}/.cache/tandrel/tools}"
readonly TARBALL=wine_10.0~repack.orig.tar.xz
# The orig tarball is pinned: Debian revisions of the package may change, the upstream source may not.
readonly TARBALL_SHA256=e87ff2971c9b2e79fc63341f044d7513e66f3c3782b49609746428caa87c6ee6
readonly IDL_HEADERS=(wtypes unknwn objidlbase objidl oaidl ocidl oleidl propidl servprov urlmon msxml d3dcommon)
# Hex digits of the input hash in the tool's folder name.
readonly KEY_LENGTH=16

info() { printf '%s\n' "$*" >&2; }
die() { info "build-hlsl-compiler: $*"; exit 1; }

"$REPO_DIR/scripts/setup-packages.sh"
key=$({ sha256sum <"$SCRIPT_PATH"; sha256sum <"$REPO_DIR/tools/hlslc/hlslc.c"; echo "$TARBALL_SHA256"; } |
	sha256sum | cut -c1-"$KEY_LENGTH")
tool="$CACHE_ROOT/hlslc-$key/hlslc"
if [[ -x $tool ]]; then
	printf '%s\n' "$tool"
	exit 0
fi

fetch_tarball() {
	local dest=$1 apt_dir
	[[ -f $dest ]] && echo "$TARBALL_SHA256  $dest" | sha256sum -c --quiet - 2>/dev/null && return 0
	info "build-hlsl-compiler: fetching the wine 10.0 source from trixie"
	apt_dir=$(mktemp -d)
	"$REPO_DIR/scripts/setup-packages.sh" --trixie "$apt_dir"
	mkdir -p "$apt_dir/dl"
	APT_CONFIG="$apt_dir/apt.conf" apt-get update >&2
	(cd "$apt_dir/dl" && APT_CONFIG="$apt_dir/apt.conf" apt-get source --download-only wine >&2)
	mv "$apt_dir/dl/$TARBALL" "$dest"
	rm -rf "$apt_dir"
	echo "$TARBALL_SHA256  $dest" | sha256sum -c --quiet - || die "checksum mismatch for $TARBALL"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$CACHE_ROOT"
fetch_tarball "$CACHE_ROOT/$TARBALL"
info "build-hlsl-compiler: building"
tar -xf "$CACHE_ROOT/$TARBALL" -C "$work" wine-10.0/libs/vkd3d wine-10.0/include
src="$work/wine-10.0"
gen="$work/gen"
mkdir -p "$gen"
for h in "${IDL_HEADERS[@]}"; do
	x86_64-w64-mingw32-widl -I "$src/include" -h -o "$gen/$h.h" "$src/include/$h.idl"
done
shader="$src/libs/vkd3d/libs/vkd3d-shader"
bison -d -o "$gen/hlsl.tab.c" -p hlsl_yy "$shader/hlsl.y" 2>/dev/null || bison -d -o "$gen/hlsl.tab.c" "$shader/hlsl.y"
bison -d -o "$gen/preproc.tab.c" -p preproc_yy "$shader/preproc.y" 2>/dev/null || bison -d -o "$gen/preproc.tab.c" "$shader/preproc.y"
flex -o "$gen/hlsl.yy.c" "$shader/hlsl.l"
flex -o "$gen/preproc.yy.c" "$shader/preproc.l"
defines=(-DWINE_NO_NAMELESS_EXTENSION -DLIBVKD3D_SHADER_SOURCE -DHAVE_PTHREAD_H -DHAVE_SYNC_ADD_AND_FETCH=1
	-DHAVE_SYNC_BOOL_COMPARE_AND_SWAP=1 -DHAVE_ATOMIC_EXCHANGE_N=1 -DHAVE_BUILTIN_ADD_OVERFLOW=1 -DHAVE_BUILTIN_CLZ=1)
includes=(-I "$gen" -I "$src/libs/vkd3d" -I "$src/libs/vkd3d/include" -I "$src/libs/vkd3d/include/private"
	-I "$shader" -I "$src/include")
mkdir -p "$work/obj"
sources=("$shader"/*.c "$src/libs/vkd3d/libs/vkd3d-common/debug.c" "$src/libs/vkd3d/libs/vkd3d-common/memory.c"
	"$gen"/*.c "$REPO_DIR/tools/hlslc/hlslc.c")
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} sh -c \
	'gcc -O1 -w '"${defines[*]} ${includes[*]}"' -c "$1" -o "'"$work/obj"'/$(echo "$1" | md5sum | cut -c1-12).o"' _ {}
mkdir -p "$(dirname "$tool")"
gcc -o "$tool.tmp" "$work"/obj/*.o -lm -lpthread
mv "$tool.tmp" "$tool"
printf '%s\n' "$tool"
