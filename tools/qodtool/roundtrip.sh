#!/usr/bin/env bash
# Round trip of the content tool: create an archive from a folder, list, verify, extract
# every resource and compare, replace, delete, compact and verify again.
# usage: roundtrip.sh <qodtool>
set -euo pipefail
tool="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/sub/deeper"
printf 'hello' > "$work/src/a.txt"
head -c 20000 /dev/urandom > "$work/src/sub/b.bin"
printf '' > "$work/src/sub/deeper/empty.dat"
"$tool" create "$work/g.qod" "$work/src" >/dev/null
"$tool" list "$work/g.qod" --names "$work/src" | grep -q 'sub\\b.bin'
"$tool" verify "$work/g.qod" | grep -q 'archive is sound'
"$tool" extract "$work/g.qod" --all "$work/out" >/dev/null
for f in a.txt sub/b.bin sub/deeper/empty.dat; do
  "$tool" extract "$work/g.qod" "$f" "$work/one" && cmp -s "$work/one" "$work/src/$f"
done
[ "$(ls "$work/out" | wc -l)" = 3 ]
"$tool" replace "$work/g.qod" a.txt "$work/src/sub/b.bin"
"$tool" delete "$work/g.qod" sub/b.bin
status=0; "$tool" delete "$work/g.qod" sub/b.bin 2>/dev/null || status=$?
[ "$status" = 1 ]
status=0; "$tool" nonsense "$work/g.qod" 2>/dev/null || status=$?
[ "$status" = 2 ]
status=0; "$tool" verify "$work/none.qod" >/dev/null 2>&1 || status=$?
[ "$status" = 3 ]
"$tool" compact "$work/g.qod" >/dev/null
"$tool" verify "$work/g.qod" | grep -q 'free: 0 regions, 0 bytes; lost: 0 bytes'
"$tool" extract "$work/g.qod" a.txt "$work/one" && cmp -s "$work/one" "$work/src/sub/b.bin"
# A create stopped by two names of one key leaves the archive it would have replaced.
mkdir -p "$work/clash"
printf 'x' > "$work/clash/a.txt"
printf 'y' > "$work/clash/A.TXT"
status=0; "$tool" create "$work/g.qod" "$work/clash" >/dev/null 2>&1 || status=$?
[ "$status" = 1 ]
[ ! -e "$work/g.qod.tmp" ]
"$tool" extract "$work/g.qod" a.txt "$work/one" && cmp -s "$work/one" "$work/src/sub/b.bin"
# Manifests: of the folder (with a chunk file holding every resource at its offset), printed,
# in text form, of the archive, and an archive checked against them.
"$tool" create "$work/m.qod" "$work/src" >/dev/null
"$tool" manifest "$work/src" "$work/m.qoc" --chunks "$work/chunks.bin" >/dev/null
"$tool" print-manifest "$work/m.qoc" > "$work/printed"
grep -q 'chunk file 20005 bytes, 3 entries' "$work/printed"
line="$(grep 'sub\\b.bin' "$work/printed")"
offset=$(echo "$line" | awk '{print $1}'); length=$(echo "$line" | awk '{print $2}')
[ "$length" = 20000 ]
cmp -s <(tail -c +$((offset + 1)) "$work/chunks.bin" | head -c "$length") "$work/src/sub/b.bin"
"$tool" check "$work/m.qod" "$work/m.qoc" | grep -q '3 entries: 0 missing, 0 differ'
"$tool" manifest "$work/m.qod" "$work/m.txt" --names "$work/src" --text >/dev/null
"$tool" print-manifest "$work/m.txt" | grep -q ' -1      20000 .* sub\\b.bin'
"$tool" check "$work/m.qod" "$work/m.txt" >/dev/null
# A changed resource and a missing one are reported.
printf 'changed' > "$work/changed"
"$tool" replace "$work/m.qod" a.txt "$work/changed"
"$tool" delete "$work/m.qod" sub/deeper/empty.dat
status=0; "$tool" check "$work/m.qod" "$work/m.qoc" > "$work/checked" || status=$?
[ "$status" = 1 ]
grep -q '^differs: a.txt' "$work/checked"
grep -q '^missing: sub\\deeper\\empty.dat' "$work/checked"
status=0; "$tool" print-manifest "$work/src/a.txt" >/dev/null 2>&1 || status=$?
[ "$status" = 3 ]
echo "qodtool round trip passed"
