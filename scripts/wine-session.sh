# Sourced by the run and test scripts: a private display and a persistent wineserver for this run.
# Sets DISPLAY, WINEPREFIX and WINEDEBUG, and stops both again when the calling script exits.

# How long a new virtual display may take to accept clients: a fresh machine's first start is slow.
WINE_SESSION_DISPLAY_WAIT_SECONDS=30
# Display numbers tried in turn when one is taken in a way the lock files do not show.
WINE_SESSION_DISPLAY_TRIES=5

# True when the local display (":N" or ":N.S") has its server's socket; other displays are trusted.
wine_session_display_up() {
  case $1 in
    :*) local n=${1#:}; [ -S "/tmp/.X11-unix/X${n%%.*}" ] ;;
    *) [ -n "$1" ] ;;
  esac
}

# True when display N's lock file names the Xvfb this session started.
wine_session_owns_display() {
  local owner
  owner=$(tr -d ' \n' < "/tmp/.X$1-lock" 2>/dev/null) || return 1
  [ "$owner" = "$WINE_SESSION_XVFB" ]
}

# Starts Xvfb on a free display and waits until it accepts clients; a program started before that
# cannot create its window ("Failed to create mainwindow"). Exits the script when none comes up.
wine_session_start_xvfb() {
  local n=90
  for _ in $(seq "$WINE_SESSION_DISPLAY_TRIES"); do
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    WINE_SESSION_XVFB=$!
    for _ in $(seq $((WINE_SESSION_DISPLAY_WAIT_SECONDS * 10))); do
      # The socket alone may be another session's Xvfb that took the same number a moment earlier
      # (ours then ends, and the other's end would take our display with it): the display is ours
      # only when the lock file names our server.
      if wine_session_display_up ":$n" && wine_session_owns_display "$n"; then
        export DISPLAY=":$n"
        return 0
      fi
      # Xvfb ended (the number is in use after all): the next one.
      kill -0 "$WINE_SESSION_XVFB" 2>/dev/null || break
      sleep 0.1
    done
    kill "$WINE_SESSION_XVFB" 2>/dev/null || true
    wait "$WINE_SESSION_XVFB" 2>/dev/null || true
    WINE_SESSION_XVFB=
    n=$((n + 1))
  done
  echo "wine-session: no virtual display came up (Xvfb, $WINE_SESSION_DISPLAY_TRIES tries)" >&2
  exit 1
}

wine_session_start() {
  local prefix_dir=$1
  export WINEPREFIX=$prefix_dir WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap wine_session_stop EXIT
  if [ -n "${TANDREL_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] && ! wine_session_display_up "$DISPLAY"; then
    echo "wine-session: the display $DISPLAY does not answer; using a private virtual one" >&2
    unset TANDREL_KEEP_DISPLAY
  fi
  if [ -z "${TANDREL_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
    wine_session_start_xvfb
  fi
  mkdir -p "$WINEPREFIX"
  wineserver -p
  # The first start of a new prefix creates it (about half a minute); later starts are quick.
  wineboot -i >/dev/null 2>&1 || true
  # A crashing program ends at once with a failing exit code: the crash dialog would wait on the
  # virtual display until the test's time-out.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
  # The prefix answers as Windows 7, and the program offers WebSocket sockets from Windows 8 on: the
  # socket tests' program runs as Windows 10 (every other program keeps the prefix's version).
  wine reg add 'HKCU\Software\Wine\AppDefaults\test_Networking.exe' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1 || true
}

wine_session_stop() {
  wineserver -k 2>/dev/null || true
  if [ -n "${WINE_SESSION_XVFB:-}" ]; then
    kill "$WINE_SESSION_XVFB" 2>/dev/null || true
    wait "$WINE_SESSION_XVFB" 2>/dev/null || true
  fi
}
