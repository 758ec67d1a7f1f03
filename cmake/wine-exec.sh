#!/bin/sh
# Runs one Windows executable under Wine; the test driver has set DISPLAY, WINEPREFIX and WINEDEBUG.
exec wine "$@"
