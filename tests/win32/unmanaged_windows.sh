#!/bin/sh
# Runs a Windows program through wine-run with its windows unmanaged: Wine's X driver then maps
# and unmaps them itself instead of leaving them to a window manager. The test display has none,
# so for a managed window Wine waits two seconds for one at every hide: each dialog closed and each
# window destroyed. The setting is keyed on the program's file name in the prefix's registry and
# applies to that name alone: give the program under a name of its own.
# Usage: unmanaged_windows.sh <wine-run> <program.exe> [arguments...]
set -u
wine_run=$1
program=$2
shift 2
name=$(basename "$program")
"$wine_run" reg add "HKCU\\Software\\Wine\\AppDefaults\\$name\\X11 Driver" /v Managed /d N /f \
  >/dev/null 2>&1 || { echo "could not set Managed=N for $name" >&2; exit 1; }
exec "$wine_run" "$program" "$@"
