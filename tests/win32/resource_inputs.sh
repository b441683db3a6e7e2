#!/bin/sh
# Every program resource script that a resource script of the Windows test program includes is
# an input of its object in the build graph, so a changed template is compiled into the tests.
# Usage: resource_inputs.sh BUILD_DIR SOURCE_DIR
build=$1 source=$2
status=0
for rc in "$source"/tests/win32/*.rc; do
  object="tests/CMakeFiles/vz_win32_tests.dir/win32/$(basename "$rc").res"
  inputs=$(ninja -C "$build" -t query "$object") || { echo "no build step for $object"; exit 1; }
  for name in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$rc"); do
    [ -f "$source/resources/$name" ] || continue
    if ! printf '%s\n' "$inputs" | grep -q "resources/$name\$"; then
      echo "$object does not depend on resources/$name"
      status=1
    fi
  done
done
exit $status
