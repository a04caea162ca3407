# Shared by tools/test and tools/run: configure and build, start and stop the display and the wine server.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# A build folder given relative to where the command runs: Wine takes its prefix only as a whole path.
BUILD=$(realpath -m "${VANTREL_BUILD:-$ROOT/build}")
WINESERVER=/usr/lib/wine/wineserver64
export WINEPREFIX=$BUILD/wineprefix

configure() {
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" >/dev/null
  fi
}

configure_and_build() {
  configure
  cmake --build "$BUILD" "$@"
}

XVFB_PID=
STARTED_WINESERVER=
KEEPER_PID=
# True once the desktop process of our own prefix runs (another run may have its own).
desktop_started() {
  local pid
  for pid in $(pgrep -f 'explorer.exe /desktop'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

start_display_and_wine() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${VANTREL_SCREEN:-1280x1024}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local display=
  read -r display <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$display" ]; then
    echo "the display (Xvfb) did not start" >&2
    return 1
  fi
  export DISPLAY=":$display"
  # A new prefix is a copy of the run's own when that one is made: Wine makes a prefix in about ten
  # seconds and six of processor time, a copy takes a second and a half and almost none. Copied whole
  # under another name first, so that a copy cut short is never taken for a prefix.
  local base="$BUILD/wineprefix"
  if [ ! -e "$WINEPREFIX" ] && [ "$WINEPREFIX" != "$base" ] && [ -f "$base/system.reg" ] &&
     [ -f "$base/.update-timestamp" ]; then
    rm -rf "$WINEPREFIX.copying"
    # The file "wineserver" names the folder of the prefix's server socket, which the copy must not share.
    if cp -a "$base" "$WINEPREFIX.copying" && rm -f "$WINEPREFIX.copying/wineserver"; then
      mv "$WINEPREFIX.copying" "$WINEPREFIX"
    else
      rm -rf "$WINEPREFIX.copying"
    fi
  fi
  mkdir -p "$WINEPREFIX"
  local status=0
  "$WINESERVER" -p || status=$?
  if ((status)); then
    # Wine's server says nothing when it finds one of the prefix's own already running.
    echo "the Wine server of $WINEPREFIX did not start (wineserver -p: exit status $status)$(
      ((status != 2)) || echo ": another server of this prefix runs")" >&2
    return 1
  fi
  STARTED_WINESERVER=1
  # No window manager runs on the display. A managed window would wait for one on every show, move and
  # activation (the tests that open many dialogs take twice as long), and its caption and frame would stay
  # black: Wine draws them itself, with its Marlett font for the caption buttons, which Debian's fonts-wine
  # brings but this Wine looks for in the prefix's Fonts folder only. The first program also creates the
  # prefix, once, before tests start in parallel; one program for both, since each start of Wine costs a
  # second or more on a busy machine.
  "$BUILD/wine-run" reg import "Z:$ROOT/tools/x11-driver.reg" >/dev/null 2>&1 || true
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$fonts/marlett.ttf" ]; then
    mkdir -p "$fonts" && cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
  fi
  # Wine starts its system services and its desktop process with the first program that needs them and
  # ends them with the last one; started by a test, they would inherit its output pipe and keep CTest
  # waiting after the test ended. A window that lives as long as the run starts them here, with no pipe
  # of ours, and keeps them up.
  "$BUILD/wine-run" notepad >/dev/null 2>&1 &
  KEEPER_PID=$!
  for _ in $(seq 100); do
    desktop_started && break
    sleep 0.1
  done
}

stop_display_and_wine() {
  if [ -n "$STARTED_WINESERVER" ]; then "$WINESERVER" -k 2>/dev/null || true; fi
  if [ -n "$KEEPER_PID" ]; then wait "$KEEPER_PID" 2>/dev/null || true; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
}
