#!/usr/bin/env python3
# Feeds the capture tests' pipe source: a 400 Hz tone as 16 kHz mono float32 samples, written in
# 10 ms packets paced by the clock, until the pipe's reader goes away.
import math
import struct
import sys
import time

RATE = 16000
TONE_HZ = 400.0
PACKET = RATE // 100  # 10 ms
AMPLITUDE = 0.5


def main():
    with open(sys.argv[1], "wb", buffering=0) as pipe:
        start = time.monotonic()
        written = 0
        while True:
            samples = [AMPLITUDE * math.sin(2.0 * math.pi * TONE_HZ * (written + i) / RATE) for i in range(PACKET)]
            pipe.write(struct.pack("<%df" % PACKET, *samples))
            written += PACKET
            ahead = written / RATE - (time.monotonic() - start)
            if ahead > 0:
                time.sleep(ahead)


if __name__ == "__main__":
    try:
        main()
    except (BrokenPipeError, KeyboardInterrupt):
        pass
