#!/usr/bin/env bash
# Checks scripts/windows-deps from outside, as the build uses it:
#   refuses <prefix>  a source package that cannot be had is named in a
#                     clear message, the run fails and no prefix is added
#   reuses <prefix>   a second run answers the built prefix at once, with
#                     nothing rebuilt
set -euo pipefail
mode="$1"
prefix="$2"
script="$(dirname "$0")/../../scripts/windows-deps"
cache="$(dirname "$prefix")"
err="$(mktemp)"
trap 'rm -f "$err"' EXIT

case "$mode" in
  refuses)
    before="$(ls "$cache")"
    status=0
    CORV_WINDOWS_DEPS_SOURCES="tcl8.6 corvelle-no-such-source" bash "$script" >/dev/null 2>"$err" || status=$?
    cat "$err"
    [ "$status" -ne 0 ] || { echo "FAIL: the script succeeded"; exit 1; }
    grep -q "the Debian source package corvelle-no-such-source cannot be had" "$err" ||
      { echo "FAIL: the message does not name the package"; exit 1; }
    grep -q "nothing was built" "$err" || { echo "FAIL: the message does not say nothing was built"; exit 1; }
    [ "$(ls "$cache")" = "$before" ] || { echo "FAIL: the cache changed"; exit 1; }
    ;;
  reuses)
    stamp="$(stat -c %Y.%i "$prefix/.complete")"
    out="$(bash "$script" 2>"$err")"
    cat "$err"
    [ "$(echo "$out" | tail -n 1)" = "$prefix" ] || { echo "FAIL: answered '$out', not '$prefix'"; exit 1; }
    grep -q "^windows-deps: reusing " "$err" || { echo "FAIL: no reuse reported"; exit 1; }
    [ "$(stat -c %Y.%i "$prefix/.complete")" = "$stamp" ] || { echo "FAIL: the prefix was rebuilt"; exit 1; }
    ;;
  *)
    echo "usage: $0 refuses|reuses <prefix>" >&2
    exit 2
    ;;
esac
echo "ok"
