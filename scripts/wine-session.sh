# Sourced by the run and test scripts: a private display and a persistent wineserver for this run.
# Sets DISPLAY, WINEPREFIX and WINEDEBUG, and stops both again when the calling script exits.

wine_session_start() {
  local prefix_dir=$1
  export WINEPREFIX=$prefix_dir WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local display=
  if [ -z "${TANDREL_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
    # A free display number: no lock file and no socket for it.
    local n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    WINE_SESSION_XVFB=$!
    display=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=$display
  fi
  trap wine_session_stop EXIT
  mkdir -p "$WINEPREFIX"
  wineserver -p
  # The first start of a new prefix creates it (about half a minute); later starts are quick.
  wineboot -i >/dev/null 2>&1 || true
}

wine_session_stop() {
  wineserver -k 2>/dev/null || true
  if [ -n "${WINE_SESSION_XVFB:-}" ]; then
    kill "$WINE_SESSION_XVFB" 2>/dev/null || true
    wait "$WINE_SESSION_XVFB" 2>/dev/null || true
  fi
}
