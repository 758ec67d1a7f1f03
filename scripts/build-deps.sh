#!/usr/bin/env bash
# Builds the third-party libraries as static MinGW-w64 libraries into a cached prefix.
#
# The last line of stdout is the prefix; progress goes to stderr, each library's output to a log.
# Usage: scripts/build-deps.sh            (TANDREL_DEPS_CACHE overrides ~/.cache/tandrel/deps)
#        prefix=$(scripts/build-deps.sh | tail -n1)
# The packages and the deb-src list it needs come from scripts/setup-packages.sh, which it asks first.
# Sources come from Debian bookworm with `apt-get source` (run as root); the libraries build side by
# side, each as soon as the ones it needs are done.
set -euo pipefail
shopt -s inherit_errexit

SCRIPT_PATH="$(readlink -f "${BASH_SOURCE[0]}")"
REPO_DIR="$(cd "$(dirname "$SCRIPT_PATH")/.." && pwd)"
JOBS="${TANDREL_JOBS:-$(nproc)}"
readonly SCRIPT_PATH REPO_DIR JOBS
readonly TOOLCHAIN_FILE="$REPO_DIR/cmake/mingw-w64.cmake"
readonly TRIPLE=x86_64-w64-mingw32
readonly SYSROOT="/usr/$TRIPLE"
readonly TARGET_CC="$TRIPLE-gcc-posix"
readonly TARGET_CXX="$TRIPLE-g++-posix"
readonly TARGET_AR="$TRIPLE-gcc-ar-posix"
readonly TARGET_NM="$TRIPLE-gcc-nm-posix"
readonly CACHE_ROOT="${TANDREL_DEPS_CACHE:-${HOME:?}/.cache/tandrel/deps}"
readonly SRC_CACHE="$CACHE_ROOT/src"
readonly OPT_FLAGS=(-O2 -DNDEBUG)
# Prefix directory names use this many hex digits of the input hash: short, yet collision-free
# for the handful of prefixes one machine ever holds.
readonly KEY_LENGTH=16
readonly LOG_TAIL_LINES=60

# Debian source package and the upstream version built from it. Only the .orig tarball is used,
# so any Debian revision of that upstream version will do. Of libsdl2 nothing is built: only its
# gamepad mapping header and controller-type list are installed, for the build's gamepad tables.
readonly PACKAGES=(
	"libpng1.6 1.6.39"
	"libjpeg-turbo 2.1.5"
	"giflib 5.2.1"
	"bzip2 1.0.8"
	"libzip 1.7.3"
	"libogg 1.3.5"
	"libvorbisidec 1.2.1+git20180316"
	"freetype 2.12.1+dfsg"
	"json-c 0.16"
	"imgui 1.86+ds"
	"box2d 2.4.1"
	"googletest 1.12.1"
	"benchmark 1.7.1"
	"libsdl2 2.26.5+dfsg"
)

info() { printf '%s\n' "$*" >&2; }
die() { info "build-deps: $*"; exit 1; }

# ---------------------------------------------------------------------------------------------
# Cache key and prefix

package_version() {
	local wanted=$1 entry
	for entry in "${PACKAGES[@]}"; do
		if [[ ${entry%% *} == "$wanted" ]]; then
			printf '%s\n' "${entry#* }"
			return
		fi
	done
	die "no version listed for $wanted"
}

compute_key() {
	{
		sha256sum <"$SCRIPT_PATH"
		sha256sum <"$TOOLCHAIN_FILE"
		(cd "$REPO_DIR" && find deps -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
		printf '%s\n' "${PACKAGES[@]}"
		"$TARGET_CC" -dumpfullversion 2>/dev/null || echo "no compiler"
		dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev 2>/dev/null || echo "no zlib"
	} | sha256sum | cut -c1-"$KEY_LENGTH"
}

# ---------------------------------------------------------------------------------------------
# Sources

orig_tarball() {
	local pkg=$1 version=$2 file
	for file in "$SRC_CACHE/${pkg}_${version}".orig.tar.{gz,xz,bz2}; do
		if [[ -f $file ]]; then
			printf '%s\n' "$file"
			return 0
		fi
	done
	return 1
}

# Debian versions of a source package whose upstream part matches, newest first.
debian_versions() {
	local pkg=$1 version=$2
	{ apt-cache showsrc "$pkg" 2>/dev/null || true; } | awk '/^Version:/ {print $2}' | sort -u -r -V |
		while read -r full; do
			local upstream=${full#*:}
			if [[ ${upstream%-*} == "$version" ]]; then
				printf '%s\n' "$full"
			fi
		done
}

# Downloads the source package into the shared source cache. The mirror may lack a revision's
# Debian files; that does not matter as long as the verified .orig tarball arrived.
fetch_source() {
	local pkg=$1 version=$2 candidates full
	orig_tarball "$pkg" "$version" >/dev/null && return 0
	candidates=$(debian_versions "$pkg" "$version")
	[[ -n $candidates ]] || die "apt knows no source of $pkg $version (scripts/setup-packages.sh writes the deb-src list)"
	for full in $candidates; do
		(cd "$SRC_CACHE" && apt-get source --download-only -o APT::Sandbox::User=root "$pkg=$full") ||
			true
		orig_tarball "$pkg" "$version" >/dev/null && return 0
	done
	die "could not download the source of $pkg $version"
}

# Downloads side by side: each download waits mostly on the network.
fetch_all_sources() {
	local entry pids=() pid
	mkdir -p "$SRC_CACHE"
	for entry in "${PACKAGES[@]}"; do
		fetch_source "${entry%% *}" "${entry#* }" &
		pids+=($!)
	done
	for pid in "${pids[@]}"; do
		wait "$pid"
	done
}

# Unpacks a package's .orig tarball into the build tree and prints the source directory.
unpack() {
	local pkg=$1 tarball dest
	tarball=$(orig_tarball "$pkg" "$(package_version "$pkg")")
	dest="$BUILD_DIR/src/$pkg"
	rm -rf "$dest"
	mkdir -p "$dest"
	tar -xf "$tarball" -C "$dest"
	local dirs=("$dest"/*/)
	printf '%s\n' "${dirs[0]%/}"
}

# ---------------------------------------------------------------------------------------------
# Build helpers

cmake_configure() {
	local src=$1 bld=$2
	shift 2
	local generator=() launcher=()
	command -v ninja >/dev/null && generator=(-G Ninja)
	command -v ccache >/dev/null &&
		launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
	cmake -S "$src" -B "$bld" "${generator[@]}" "${launcher[@]}" \
		-DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" \
		-DTANDREL_DEPS_PREFIX="$STAGE" \
		-DCMAKE_INSTALL_PREFIX="$STAGE" \
		-DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_C_FLAGS_RELEASE="${OPT_FLAGS[*]}" \
		-DCMAKE_CXX_FLAGS_RELEASE="${OPT_FLAGS[*]}" \
		-DBUILD_SHARED_LIBS=OFF \
		-DZLIB_LIBRARY="$SYSROOT/lib/libz.a" \
		-DZLIB_INCLUDE_DIR="$SYSROOT/include" \
		"$@"
}

# Configures, builds (optionally only the given target) and installs a CMake project.
cmake_project() {
	local src=$1 bld=$2 target=$3
	shift 3
	cmake_configure "$src" "$bld" "$@"
	if [[ -n $target ]]; then
		cmake --build "$bld" --parallel "$JOBS" --target "$target"
	else
		cmake --build "$bld" --parallel "$JOBS"
	fi
	cmake --install "$bld"
}

# Compiles source files in parallel and archives them: compile_archive OUT.a COMPILER FLAGS... -- FILES...
compile_archive() {
	local out=$1 compiler=$2
	shift 2
	local flags=() files=() pids=() launcher=() file pid objdir
	while [[ $1 != -- ]]; do
		flags+=("$1")
		shift
	done
	shift
	files=("$@")
	command -v ccache >/dev/null && launcher=(ccache)
	objdir="$(dirname "$out")/obj-$(basename "$out" .a)"
	mkdir -p "$objdir"
	# Compiling from inside the build tree keeps ccache's relative paths stable between builds.
	cd "$objdir"
	for file in "${files[@]}"; do
		"${launcher[@]}" "$compiler" "${OPT_FLAGS[@]}" "${flags[@]}" -c "$file" \
			-o "$objdir/$(basename "${file%.*}").o" &
		pids+=($!)
	done
	for pid in "${pids[@]}"; do
		wait "$pid"
	done
	rm -f "$out"
	"$TARGET_AR" rcs "$out" "$objdir"/*.o
}

# Runs one library's build with its output in a log; on failure shows the log's end and stops.
run_step() {
	local name=$1 log="$BUILD_DIR/logs/$1.log" start=$SECONDS rc
	shift
	set +e
	(
		set -e -x
		"$@"
	) >"$log" 2>&1
	rc=$?
	set -e
	if ((rc != 0)); then
		info "build-deps: $name FAILED (exit $rc); last lines of $log:"
		tail -n "$LOG_TAIL_LINES" "$log" >&2
		exit 1
	fi
	info "  $name: done in $((SECONDS - start)) s"
}

# ---------------------------------------------------------------------------------------------
# Libraries

check_zlib() {
	# The MinGW package ships a real static archive beside the import library; use it.
	[[ -f $SYSROOT/lib/libz.a && -f $SYSROOT/include/zlib.h ]]
	"$TARGET_AR" t "$SYSROOT/lib/libz.a" | grep -qx deflate.o
}

build_bzip2() {
	local src
	src=$(unpack bzip2)
	mkdir -p "$STAGE/lib" "$STAGE/include"
	compile_archive "$BUILD_DIR/bzip2/libbz2.a" "$TARGET_CC" -D_FILE_OFFSET_BITS=64 -- \
		"$src"/{blocksort,huffman,crctable,randtable,compress,decompress,bzlib}.c
	install -m 644 "$BUILD_DIR/bzip2/libbz2.a" "$STAGE/lib/"
	install -m 644 "$src/bzlib.h" "$STAGE/include/"
}

build_png() {
	local src
	src=$(unpack libpng1.6)
	cmake_project "$src" "$BUILD_DIR/png" "" \
		-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

build_jpeg() {
	local src
	src=$(unpack libjpeg-turbo)
	cmake_project "$src" "$BUILD_DIR/jpeg" "" \
		-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
}

build_gif() {
	local src
	src=$(unpack giflib)
	mkdir -p "$STAGE/lib" "$STAGE/include"
	compile_archive "$BUILD_DIR/gif/libgif.a" "$TARGET_CC" -- \
		"$src"/{dgif_lib,egif_lib,gifalloc,gif_err,gif_font,gif_hash,openbsd-reallocarray}.c
	install -m 644 "$BUILD_DIR/gif/libgif.a" "$STAGE/lib/"
	install -m 644 "$src/gif_lib.h" "$STAGE/include/"
}

build_zip() {
	local src
	src=$(unpack libzip)
	cmake_project "$src" "$BUILD_DIR/zip" "" \
		-DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
		-DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=ON -DENABLE_LZMA=OFF \
		-DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
		-DBZIP2_LIBRARY="$STAGE/lib/libbz2.a" -DBZIP2_INCLUDE_DIR="$STAGE/include"
}

build_ogg() {
	local src
	src=$(unpack libogg)
	cmake_project "$src" "$BUILD_DIR/ogg" "" -DINSTALL_DOCS=OFF
}

build_tremor() {
	local src
	src=$(unpack libvorbisidec)
	mkdir -p "$STAGE/lib" "$STAGE/include/tremor"
	compile_archive "$BUILD_DIR/tremor/libvorbisidec.a" "$TARGET_CC" -I"$src" -I"$STAGE/include" -- \
		"$src"/{mdct,block,window,synthesis,info,floor1,floor0,vorbisfile,res012,mapping0}.c \
		"$src"/{registry,codebook,sharedbook}.c
	install -m 644 "$BUILD_DIR/tremor/libvorbisidec.a" "$STAGE/lib/"
	install -m 644 "$src"/{ivorbiscodec.h,ivorbisfile.h,config_types.h} "$STAGE/include/tremor/"
}

build_freetype() {
	local src
	src=$(unpack freetype)
	cmake_project "$src" "$BUILD_DIR/freetype" "" \
		-DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON \
		-DFT_REQUIRE_ZLIB=ON
}

# json-c gets the allocation header forced into its own sources only (not into its configure
# checks, which must still see the real C library). Its vasprintf check is pinned off: the C
# runtime's vasprintf would hand json-c a block from the C heap that json-c then frees through
# the engine's hook.
build_jsonc() {
	local src hook="$BUILD_DIR/jsonc-alloc.cmake"
	src=$(unpack json-c)
	printf 'add_compile_options("SHELL:-include \\"%s\\"")\n' "$REPO_DIR/deps/json-c/json_alloc.h" >"$hook"
	cmake_project "$src" "$BUILD_DIR/jsonc" json-c \
		-DCMAKE_PROJECT_INCLUDE="$hook" \
		-DBUILD_STATIC_LIBS=ON -DBUILD_TESTING=OFF -DDISABLE_WERROR=ON -DDISABLE_EXTRA_LIBS=ON \
		-DHAVE_VASPRINTF=0
	check_jsonc_allocations
}

# Every heap call in libjson-c.a must go through the hooks.
check_jsonc_allocations() {
	local undefined
	undefined=$("$TARGET_NM" -u "$STAGE/lib/libjson-c.a" | awk '{print $NF}' | sort -u)
	grep -qx JsonAlloc_Malloc <<<"$undefined"
	grep -qx JsonAlloc_Free <<<"$undefined"
	if grep -Ex '(_aligned_)?(malloc|calloc|realloc|free|_?strdup|strndup|vasprintf|asprintf)' \
		<<<"$undefined"; then
		echo "libjson-c.a still calls the C heap directly"
		return 1
	fi
}

build_imgui() {
	local src
	src=$(unpack imgui)
	mkdir -p "$STAGE/lib" "$STAGE/include/imgui" "$STAGE/share/imgui/backends"
	compile_archive "$BUILD_DIR/imgui/libimgui.a" "$TARGET_CXX" -std=c++17 -I"$src" -- \
		"$src"/{imgui,imgui_draw,imgui_tables,imgui_widgets,imgui_demo}.cpp
	install -m 644 "$BUILD_DIR/imgui/libimgui.a" "$STAGE/lib/"
	install -m 644 "$src"/{imgui.h,imconfig.h,imgui_internal.h} "$src"/imstb_*.h "$STAGE/include/imgui/"
	install -m 644 "$src"/backends/imgui_impl_{win32,dx11}.{h,cpp} "$STAGE/share/imgui/backends/"
}

# Box2D's common header defines b2Assert unconditionally; it is made overridable so the
# settings header's definition holds. The settings header goes beside Box2D's own headers,
# where b2_settings.h includes it from, and is installed with them.
build_box2d() {
	local src common
	src=$(unpack box2d)
	common="$src/include/box2d/b2_common.h"
	sed -i 's|^#define b2Assert(A) assert(A)$|#ifndef b2Assert\n#define b2Assert(A) assert(A)\n#endif|' \
		"$common"
	grep -q '^#ifndef b2Assert$' "$common"
	install -m 644 "$REPO_DIR/deps/box2d/b2_user_settings.h" "$src/include/box2d/"
	cmake_project "$src" "$BUILD_DIR/box2d" "" \
		-DBOX2D_USER_SETTINGS=ON -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF \
		-DBOX2D_BUILD_DOCS=OFF
}

build_gtest() {
	local src
	src=$(unpack googletest)
	cmake_project "$src" "$BUILD_DIR/gtest" "" \
		-DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_build_tests=OFF -Dgtest_disable_pthreads=OFF
}

build_benchmark() {
	local src
	src=$(unpack benchmark)
	cmake_project "$src" "$BUILD_DIR/benchmark" "" \
		-DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
		-DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF
}

# The gamepad mapping header and the controller-type list, read by the project's build.
install_sdl_gamepad_data() {
	local src dest="$STAGE/share/sdl2-gamepad"
	src=$(unpack libsdl2)
	mkdir -p "$dest"
	install -m 644 "$src"/src/joystick/{SDL_gamecontrollerdb.h,controller_type.h,controller_type.c} "$dest/"
}

# Installed package files name the staging directory; point them at the final prefix.
relocate_stage() {
	{ grep -rlIF --null "$STAGE" "$STAGE/bin" "$STAGE/lib" "$STAGE/share" 2>/dev/null || true; } |
		xargs -0 -r sed -i "s|$STAGE|$PREFIX|g"
}

# ---------------------------------------------------------------------------------------------
# deps.cmake

write_deps_cmake() {
	cat >"$STAGE/deps.cmake" <<EOF
# Imported static targets for the third-party libraries of this prefix (made by build-deps.sh).
include_guard(GLOBAL)

get_filename_component(_deps_root "\${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
set(_deps_sysroot "$SYSROOT")

# _deps_add(NAME ARCHIVE INCLUDE_DIRS LINK_LIBRARIES [COMPILE_DEFINITIONS])
function(_deps_add name archive includes links)
	add_library(deps::\${name} STATIC IMPORTED GLOBAL)
	set_target_properties(deps::\${name} PROPERTIES
		IMPORTED_LOCATION "\${archive}"
		INTERFACE_INCLUDE_DIRECTORIES "\${includes}"
		INTERFACE_LINK_LIBRARIES "\${links}"
		INTERFACE_COMPILE_DEFINITIONS "\${ARGN}")
endfunction()

set(_inc "\${_deps_root}/include")
set(_lib "\${_deps_root}/lib")

# zlib comes from the MinGW system package; its header is on the compiler's default path.
_deps_add(zlib "\${_deps_sysroot}/lib/libz.a" "" "")
_deps_add(bz2 "\${_lib}/libbz2.a" "\${_inc}" "")
_deps_add(png "\${_lib}/libpng16.a" "\${_inc}" "deps::zlib")
_deps_add(jpeg "\${_lib}/libjpeg.a" "\${_inc}" "")
_deps_add(gif "\${_lib}/libgif.a" "\${_inc}" "")
_deps_add(zip "\${_lib}/libzip.a" "\${_inc}" "deps::zlib;deps::bz2;advapi32" ZIP_STATIC)
_deps_add(ogg "\${_lib}/libogg.a" "\${_inc}" "")
_deps_add(tremor "\${_lib}/libvorbisidec.a" "\${_inc}" "deps::ogg")
_deps_add(freetype "\${_lib}/libfreetype.a" "\${_inc}/freetype2" "deps::zlib")
_deps_add(jsonc "\${_lib}/libjson-c.a" "\${_inc}" "")
_deps_add(imgui "\${_lib}/libimgui.a" "\${_inc}/imgui;\${_inc}" "")
_deps_add(box2d "\${_lib}/libbox2d.a" "\${_inc}" "" B2_USER_SETTINGS)
_deps_add(gtest "\${_lib}/libgtest.a" "\${_inc}" "")
_deps_add(gtest_main "\${_lib}/libgtest_main.a" "\${_inc}" "deps::gtest")
_deps_add(gmock "\${_lib}/libgmock.a" "\${_inc}" "deps::gtest")
_deps_add(gmock_main "\${_lib}/libgmock_main.a" "\${_inc}" "deps::gmock")
_deps_add(benchmark "\${_lib}/libbenchmark.a" "\${_inc}" "shlwapi" BENCHMARK_STATIC_DEFINE)
_deps_add(benchmark_main "\${_lib}/libbenchmark_main.a" "\${_inc}" "deps::benchmark")

# The gamepad mapping header and controller-type list the gamepad tables are generated from.
set(DEPS_SDL_GAMEPAD_DIR "\${_deps_root}/share/sdl2-gamepad")

# Sources of the Dear ImGui platform and renderer backends, compiled by the engine itself.
set(DEPS_IMGUI_BACKENDS_DIR "\${_deps_root}/share/imgui/backends")

unset(_inc)
unset(_lib)
EOF
}

# Every archive deps.cmake names must exist.
check_archives() {
	local archive
	for archive in libbz2 libpng16 libjpeg libgif libzip libogg libvorbisidec libfreetype \
		libjson-c libimgui libbox2d libgtest libgtest_main libgmock libgmock_main libbenchmark \
		libbenchmark_main; do
		[[ -f $STAGE/lib/$archive.a ]] || die "missing $STAGE/lib/$archive.a"
	done
	[[ -f $STAGE/share/sdl2-gamepad/SDL_gamecontrollerdb.h ]] || die "missing the gamepad mapping header"
}

# ---------------------------------------------------------------------------------------------

# Starts a chain of steps ("name function" pairs, one after the other) in the background.
start_chain() {
	(
		while (($# > 0)); do
			run_step "$1" "$2"
			shift 2
		done
	) &
	CHAIN_PIDS+=($!)
}

# Waits for every chain; a failed one (its log's end already shown) fails the build once all ended.
wait_chains() {
	local pid failed=0
	for pid in "${CHAIN_PIDS[@]}"; do
		wait "$pid" || failed=1
	done
	((failed == 0)) || die "a library failed to build"
}

build_all() {
	mkdir -p "$BUILD_DIR/logs"
	rm -rf "$STAGE"
	mkdir -p "$STAGE"
	info "build-deps: building into $PREFIX (logs in $BUILD_DIR/logs)"
	run_step sources fetch_all_sources
	run_step zlib check_zlib
	# Only libzip (bzip2) and Tremor (libogg) need another library of this list.
	CHAIN_PIDS=()
	start_chain bzip2 build_bzip2 libzip build_zip
	start_chain libogg build_ogg tremor build_tremor
	start_chain libpng build_png
	start_chain libjpeg-turbo build_jpeg
	start_chain giflib build_gif
	start_chain freetype build_freetype
	start_chain json-c build_jsonc
	start_chain imgui build_imgui
	start_chain box2d build_box2d
	start_chain googletest build_gtest
	start_chain benchmark build_benchmark
	start_chain sdl2-gamepad install_sdl_gamepad_data
	wait_chains
	relocate_stage
	write_deps_cmake
	check_archives
	touch "$STAGE/.complete"
	rm -rf "$PREFIX"
	mv "$STAGE" "$PREFIX"
}

main() {
	local key start=$SECONDS
	"$REPO_DIR/scripts/setup-packages.sh"
	key=$(compute_key)
	PREFIX="$CACHE_ROOT/$key"
	STAGE="$PREFIX.tmp"
	if [[ -f $PREFIX/.complete ]]; then
		printf '%s\n' "$PREFIX"
		return
	fi
	mkdir -p "$CACHE_ROOT"
	# One build per cache at a time; a second caller waits and then finds the prefix done.
	exec 9>"$CACHE_ROOT/.lock"
	flock 9
	if [[ ! -f $PREFIX/.complete ]]; then
		# A failed build leaves no staging directory behind; its build directory keeps the logs.
		trap 'rm -rf "$STAGE"' EXIT
		BUILD_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tandrel-deps.XXXXXX")
		# Source paths below the build directory hash alike from one build to the next.
		export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$BUILD_DIR}"
		build_all
		rm -rf "$BUILD_DIR"
		info "build-deps: finished in $((SECONDS - start)) s"
	fi
	printf '%s\n' "$PREFIX"
}

main "$@"
