#!/usr/bin/env bash
# Builds Lua 5.4 from Debian's lua5.4 source package with the project's MinGW-w64 compiler, as a
# static library for the benchmarks' anchor only (it is never linked into the program).
# The last line of stdout is the prefix (include/ and lib/liblua.a); TANDREL_LUA_ANCHOR_CACHE
# overrides ~/.cache/tandrel/lua-anchor. Needs dpkg-dev and a deb-src entry (scripts/build-deps.sh
# writes one) the first time.
set -euo pipefail

readonly VERSION=5.4.4
readonly CACHE="${TANDREL_LUA_ANCHOR_CACHE:-${HOME:?}/.cache/tandrel/lua-anchor}"
readonly CC=x86_64-w64-mingw32-gcc-posix
readonly AR=x86_64-w64-mingw32-gcc-ar-posix
# Lua's own makefile builds with -O2; the anchor is built the way its makers ship it.
readonly CFLAGS=(-O2 -std=gnu99 -DNDEBUG -DLUA_COMPAT_5_3)
readonly PREFIX="$CACHE/$VERSION"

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
	for file in "$src"/*.c; do
		case $(basename "$file") in lua.c | luac.c) continue ;; esac
		object="$work/$(basename "${file%.c}").o"
		"$CC" "${CFLAGS[@]}" -c "$file" -o "$object"
		objects+=("$object")
	done
	"$AR" rcs "$PREFIX/lib/liblua.a" "${objects[@]}"
	cp "$src"/lua.h "$src"/luaconf.h "$src"/lualib.h "$src"/lauxlib.h "$PREFIX/include/"
fi
printf '%s\n' "$PREFIX"
