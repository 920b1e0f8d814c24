#!/bin/sh
# Builds one precompiled header for the compile launcher (the launcher hands
# every other compile to ccache itself). Environment from the generated
# launcher: ZV_TOP (the checkout) and ccache's own settings.
#
# A precompiled header is built locally, never taken from the cache: it holds
# the absolute paths of the checkout it was made in. Beside it goes a ".sum"
# that ccache hashes instead of the header's bytes: it names the compile line
# and every header the precompiled one was built from, with the checkout's
# path left out, so units compiled against it in two checkouts share results.
"$@" || exit $?

out=
dep=
prev=
for a in "$@"; do
  case $prev in
    -o) out=$a ;;
    -MF) dep=$a ;;
  esac
  prev=$a
done
[ -n "$out" ] || exit 0
rm -f "$out.sum"
# Without the list of headers nothing sound can be said: ccache then hashes
# the precompiled header itself.
[ -n "$dep" ] && [ -f "$dep" ] || exit 0

# The dependency file's words after the target, one per line as "shown<TAB>real",
# in the order of their checkout-free names (sorted by the real ones, a
# checkout under /tmp and one under /work listed the same headers apart).
list=$out.list.tmp
tab=$(printf '\t')
sed -e 's/\\$//' -e 's/^[^:]*: *//' "$dep" | tr ' ' '\n' | grep -v '^$' |
  sed -e h -e "s|$ZV_TOP|@|g" -e G -e 's/\n/\t/' | LC_ALL=C sort -u > "$list"
{
  printf '%s\n' "$@" | sed "s|$ZV_TOP|@|g"
  "$1" --version 2>&1
  # A header of the checkout counts with the checkout's path left out of its
  # text, one at a time (there are few); all others, hundreds of system and
  # library headers whose paths are the same from every checkout, in one run.
  while IFS=$tab read -r shown f; do
    case $f in
      "$ZV_TOP"/*) printf '%s ' "$shown"; sed "s|$ZV_TOP|@|g" "$f" | cksum ;;
    esac
  done < "$list"
  awk -F "$tab" -v top="$ZV_TOP/" 'index($2, top) != 1 { print $2 }' "$list" | tr '\n' '\0' | xargs -0 -r cksum
} | cksum > "$out.sum.tmp" && mv "$out.sum.tmp" "$out.sum"
rm -f "$list"
