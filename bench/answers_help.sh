#!/bin/sh
# Runs each benchmark given with --help and -h in an empty folder: each must
# end at once with status 0, print its usage and what it measures, and leave
# the folder empty (it did none of its work).
status=0
for bench in "$@"; do
  name=$(basename "$bench")
  for help in --help -h; do
    folder=$(mktemp -d)
    out=$(mktemp)
    (cd "$folder" && timeout 10 "$bench" "$help" >"$out" 2>&1)
    ran=$?
    if [ "$ran" -ne 0 ]; then
      echo "$name $help: status $ran"; cat "$out"; status=1
    elif ! head -1 "$out" | grep -q "^Usage: .*$name"; then
      echo "$name $help: no usage first:"; cat "$out"; status=1
    elif ! grep -q -- "--version" "$out"; then
      echo "$name $help: --version not listed"; status=1
    elif [ -n "$(ls -A "$folder")" ]; then
      echo "$name $help: left in its folder:"; ls -A "$folder"; status=1
    fi
    rm -rf "$folder" "$out"
  done
done
exit $status
