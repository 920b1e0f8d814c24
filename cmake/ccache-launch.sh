#!/bin/sh
# Runs one compile through ccache so that a fresh clone elsewhere (CI right
# after a build on the same machine) hits what this machine compiled before.
# Environment from the generated launcher: ZV_CCACHE (the program), ZV_TOP (the
# checkout), and ccache's own settings.
#
# A precompiled header is built locally, never taken from the cache: it holds
# the absolute paths of the checkout it was made in. Beside it goes a ".sum"
# that ccache hashes instead of the header's bytes: it names the compile line
# and every header the precompiled one was built from, with the checkout's
# path left out, so units compiled against it in two checkouts share results.
case " $* " in
  *" -emit-pch "* | *" c++-header "*) ;;
  *) exec "$ZV_CCACHE" "$@" ;;
esac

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

{
  printf '%s\n' "$@" | sed "s|$ZV_TOP|@|g"
  "$1" --version 2>&1
  # The dependency file's words after the target, one per line, in the
  # order of their checkout-free names (sorted by the real ones, a checkout
  # under /tmp and one under /work listed the same headers apart).
  sed -e 's/\\$//' -e 's/^[^:]*: *//' "$dep" | tr ' ' '\n' | grep -v '^$' |
    sed -e h -e "s|$ZV_TOP|@|g" -e G -e 's/\n/\t/' | LC_ALL=C sort -u |
    while IFS="$(printf '\t')" read -r shown f; do
      printf '%s ' "$shown"
      sed "s|$ZV_TOP|@|g" "$f" | cksum
    done
} | cksum > "$out.sum.tmp" && mv "$out.sum.tmp" "$out.sum"
