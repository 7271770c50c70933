#!/bin/sh
# Fails unless the engine library's defined dynamic symbols are exactly the seven
# entry points of the C-style interface.
set -eu
actual=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort)
expected=$(printf '%s\n' tallyrig_create tallyrig_destroy tallyrig_feed tallyrig_free_string \
  tallyrig_init tallyrig_last_error tallyrig_set_game | sort)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ from the seven entry points:"
  echo "$actual"
  exit 1
fi
echo "exports: the seven entry points"
