#!/bin/sh
# Runs a program where the SNIA loader finds our library: in a private mount
# namespace, /etc/hba.conf is covered by a generated one that names the
# library through a short path. Nothing outside the namespace changes.
# Usage: snia_namespace.sh LIBRARY PROGRAM [ARGS...]
# Exit 77 (skipped): this machine cannot make a mount namespace, or has no
# /etc/hba.conf to cover.
set -eu
. "$(dirname "$0")/../../support/mount_namespace.sh"
enter_mount_namespace ZV_SNIA_NAMESPACE "$@"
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
