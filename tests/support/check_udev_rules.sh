#!/usr/bin/env bash
# Checks that udev would load the rule files given: with `udevadm verify`
# where the machine's udev has it (systemd 253 and later), else by udev's
# grammar (udev(7)): comma-separated KEY{attribute} OPERATOR "value" terms,
# match keys compared with == or !=, the others assigned.
#   tests/support/check_udev_rules.sh FILE...
set -euo pipefail
if command -v udevadm >/dev/null && udevadm verify --help >/dev/null 2>&1; then
  exec udevadm verify --no-summary "$@"
fi

match_only='ACTION|DEVPATH|KERNEL|KERNELS|SUBSYSTEM|SUBSYSTEMS|DRIVER|DRIVERS|ATTRS|TAGS|CONST|TEST|PROGRAM|RESULT'
assign_only='OWNER|GROUP|MODE|RUN|LABEL|GOTO|IMPORT|OPTIONS|SECLABEL'
either='NAME|SYMLINK|TAG|ENV|ATTR|SYSCTL'
term='^[[:space:]]*([A-Z]+)(\{[^}"]+\})?(==|!=|\+=|-=|:=|=)"([^"\\]*)"[[:space:]]*(,|$)'
status=0
for file in "$@"; do
  number=0
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
    rest=$line
    while [ -n "$rest" ]; do
      if ! [[ $rest =~ $term ]]; then
        echo "$file:$number: not a rule term: $rest" >&2
        status=1
        break
      fi
      key=${BASH_REMATCH[1]} operator=${BASH_REMATCH[3]} value=${BASH_REMATCH[4]}
      rest=${rest:${#BASH_REMATCH[0]}}
      if [[ $key =~ ^($match_only)$ ]]; then
        [[ $operator == '==' || $operator == '!=' ]] || { echo "$file:$number: $key is only compared" >&2; status=1; }
      elif [[ $key =~ ^($assign_only)$ ]]; then
        [[ $operator != '==' && $operator != '!=' ]] || { echo "$file:$number: $key is only assigned" >&2; status=1; }
      elif ! [[ $key =~ ^($either)$ ]]; then
        echo "$file:$number: unknown key $key" >&2
        status=1
      fi
      if [[ $key == OPTIONS && $value == link_priority=* && ! $value =~ ^link_priority=-?[0-9]+$ ]]; then
        echo "$file:$number: link_priority takes a number: $value" >&2
        status=1
      fi
    done
  done <"$file"
done
exit $status
