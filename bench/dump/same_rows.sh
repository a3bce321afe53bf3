#!/usr/bin/env bash
# Compares the rows two builds of datelens-dump list for the same files, over
# the widest range and over one month, and prints which files differ: the rows
# only the old build lists and those only the new one lists, the line-number
# column left out (it counts the rows before). For checking that a change to
# the import keeps the rows it should keep:
#
#     bench/dump/same_rows.sh OLD_DUMP NEW_DUMP FILE...
set -uo pipefail
old=$1 new=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
differ=0
for f in "$@"; do
  for range in "" "--from 2024-06-01 --to 2024-06-30"; do
    # shellcheck disable=SC2086
    TZ=Europe/Berlin LC_ALL=C.UTF-8 "$old" $range "$f" >"$tmp/old" 2>"$tmp/old.err"
    # shellcheck disable=SC2086
    TZ=Europe/Berlin LC_ALL=C.UTF-8 "$new" $range "$f" >"$tmp/new" 2>"$tmp/new.err"
    if cmp -s "$tmp/old" "$tmp/new" && cmp -s "$tmp/old.err" "$tmp/new.err"; then
      echo "same: $f ${range:-widest} ($(wc -l <"$tmp/new") rows)"
    else
      differ=1
      cut -f2- "$tmp/old" >"$tmp/old.rows"
      cut -f2- "$tmp/new" >"$tmp/new.rows"
      diff "$tmp/old.rows" "$tmp/new.rows" >"$tmp/diff"
      echo "DIFFERENT: $f ${range:-widest} ($(wc -l <"$tmp/old") rows before, $(wc -l <"$tmp/new") now;" \
        "$(grep -c '^<' "$tmp/diff") only before, $(grep -c '^>' "$tmp/diff") only now)"
      grep '^[<>]' "$tmp/diff" | head -"${DIFF_LINES:-6}"
      diff "$tmp/old.err" "$tmp/new.err" | head -4
    fi
  done
done
exit $differ
