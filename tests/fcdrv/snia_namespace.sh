#!/bin/sh
# Runs a program where the SNIA loader finds our library: in a private mount
# namespace, /etc/hba.conf is covered by a generated one that names the
# library through a short path. Nothing outside the namespace changes.
# Usage: snia_namespace.sh LIBRARY PROGRAM [ARGS...]
# Exit 77 (skipped): this machine cannot make a mount namespace, or has no
# /etc/hba.conf to cover.
set -eu
if [ "${ZV_SNIA_NAMESPACE:-}" != 1 ]; then
  if [ "$(id -u)" = 0 ]; then flags=-m; else flags=-Urm; fi
  if ! unshare $flags true 2>/dev/null; then
    echo "cannot make a mount namespace here: skipped"
    exit 77
  fi
  ZV_SNIA_NAMESPACE=1 exec unshare $flags --propagation private "$0" "$@"
fi
library=$1
shift
if [ ! -f /etc/hba.conf ] || [ ! -d /mnt ]; then
  echo "no /etc/hba.conf or /mnt to cover: skipped"
  exit 77
fi
mount -t tmpfs zvsnia /mnt
ln -s "$library" /mnt/libzvsdm.so
printf 'zelvor.fc\t/mnt/libzvsdm.so\n' > /mnt/hba.conf
mount --bind /mnt/hba.conf /etc/hba.conf
exec "$@"
