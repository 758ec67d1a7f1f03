#!/bin/sh
# Starts or stops the capture tests' private PulseAudio server in a folder of the build tree: its own
# home and runtime folder, a socket there, a null sink, and a pipe source that a feeder fills with a
# 400 Hz tone in real time.
# Usage: pulse-capture.sh start|stop FOLDER
set -e
command=$1
dir=$2
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime"
export PULSE_SERVER="unix:$dir/native"

stop() {
    if [ -f "$dir/feeder.pid" ]; then
        kill "$(cat "$dir/feeder.pid")" 2>/dev/null || true
        rm -f "$dir/feeder.pid"
    fi
    pulseaudio --kill 2>/dev/null || true
}

case "$command" in
start)
    stop
    rm -rf "$dir"
    mkdir -p "$dir/home" "$dir/runtime"
    chmod 700 "$dir/runtime"
    pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disallow-exit=no "--log-target=file:$dir/pulse.log" \
        -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
        -L "module-null-sink sink_name=kvalsink" \
        -L "module-pipe-source source_name=kvaltone file=$dir/source.fifo format=float32le rate=16000 channels=1 \
source_properties=device.description=KvalTone"
    # The socket appears once the server listens; the pipe source makes its fifo itself (an existing
    # one fails the module), and the feeder starts once it is there.
    tries=0
    while [ ! -S "$dir/native" ] || [ ! -p "$dir/source.fifo" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "the private PulseAudio server did not start; its log:" >&2
            cat "$dir/pulse.log" >&2 || true
            exit 1
        fi
        sleep 0.1
    done
    python3 "$(dirname "$0")/pulse-tone-feeder.py" "$dir/source.fifo" >/dev/null 2>&1 &
    echo $! >"$dir/feeder.pid"
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start|stop FOLDER" >&2
    exit 2
    ;;
esac
