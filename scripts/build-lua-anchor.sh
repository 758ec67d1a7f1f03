#!/usr/bin/env bash
# Builds Lua 5.4 from Debian's lua5.4 source package with the project's MinGW-w64 compiler, as a
# static library for the benchmarks' anchor only (it is never linked into the program).
# The last line of stdout is the prefix (include/ and lib/liblua.a); TANDREL_LUA_ANCHOR_CACHE
# overrides ~/.cache/tandrel/lua-anchor. Its packages and deb-src list come from scripts/setup-packages.sh,
# which it asks first (run as root the first time: the source is downloaded).
set -euo pipefail

readonly VERSION=5.4.4
readonly CACHE="${TANDREL_LUA_ANCHOR_CACHE:-${HOME:?}/.cache/tandrel/lua-anchor}"
readonly CC=x86_64-w64-mingw32-gcc-posix
readonly AR=x86_64-w64-mingw32-gcc-ar-posix
# Lua's own makefile builds with -O2; the anchor is built the way its makers ship it.
readonly CFLAGS=(-O2 -std=gnu99 -DNDEBUG -DLUA_COMPAT_5_3)
readonly PREFIX="$CACHE/$VERSION"

"$(dirname "${BASH_SOURCE[0]}")/setup-packages.sh"

if [[ ! -f $PREFIX/lib/liblua.a ]]; then
	mkdir -p "$CACHE/src"
	tarball="$CACHE/src/lua5.4_$VERSION.orig.tar.gz"
	if [[ ! -f $tarball ]]; then
		(cd "$CACHE/src" && apt-get source --download-only -o APT::Sandbox::User=root lua5.4 >&2)
	fi
	work=$(mktemp -d)
	trap 'rm -rf "$work"' EXIT
	tar -xzf "$tarball" -C "$work"
	src=$(find "$work" -maxdepth 2 -type d -name src | head -n1)
	mkdir -p "$PREFIX/lib" "$PREFIX/include"
	objects=()
	pids=()
	for file in "$src"/*.c; do
		case $(basename "$file") in lua.c | luac.c) continue ;; esac
		object="$work/$(basename "${file%.c}").o"
		"$CC" "${CFLAGS[@]}" -c "$file" -o "$object" &
		pids+=($!)
		objects+=("$object")
	done
	for pid in "${pids[@]}"; do
		wait "$pid"
	done
	"$AR" rcs "$PREFIX/lib/liblua.a.tmp" "${objects[@]}"
	cp "$src"/lua.h "$src"/luaconf.h "$src"/lualib.h "$src"/lauxlib.h "$PREFIX/include/"
	# The archive comes last: its presence tells later runs the anchor is complete.
	mv "$PREFIX/lib/liblua.a.tmp" "$PREFIX/lib/liblua.a"
fi
printf '%s\n' "$PREFIX"
