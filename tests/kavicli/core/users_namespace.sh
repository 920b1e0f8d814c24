#!/bin/sh
# Runs a program that looks system users up in the C library's shadow and
# group databases: in a private mount namespace, /etc/shadow, /etc/group and
# /etc/nsswitch.conf are covered by files on a private tmpfs, which the
# program fills through the paths in ZV_USERS_SHADOW and ZV_USERS_GROUP. A
# name missing from /etc is first given a place by an overlay of /etc whose
# upper layer is on that tmpfs. Nothing outside the namespace changes.
# Usage: users_namespace.sh PROGRAM [ARGS...]
# Exit 77 (skipped): this machine cannot make a mount namespace or the files
# cannot be covered.
set -eu
. "$(dirname "$0")/../../support/mount_namespace.sh"
enter_mount_namespace ZV_USERS_NAMESPACE "$@"
skip() {
  echo "$1: skipped"
  exit 77
}
[ -d /mnt ] || skip "no /mnt for the private files"
mount -t tmpfs zvusers /mnt || skip "no tmpfs"
mkdir /mnt/files
: > /mnt/files/shadow
: > /mnt/files/group
chmod 600 /mnt/files/shadow
chmod 644 /mnt/files/group
printf 'passwd: files\ngroup: files\nshadow: files\n' > /mnt/files/nsswitch.conf
if [ ! -e /etc/shadow ] || [ ! -e /etc/group ] || [ ! -e /etc/nsswitch.conf ]; then
  mkdir /mnt/upper /mnt/work
  mount -t overlay zvusers -o lowerdir=/etc,upperdir=/mnt/upper,workdir=/mnt/work /etc ||
    skip "no overlay to give /etc the missing names"
fi
for name in shadow group nsswitch.conf; do
  [ -e /etc/$name ] || : > /etc/$name
  mount --bind /mnt/files/$name /etc/$name || skip "cannot cover /etc/$name"
done
export ZV_USERS_SHADOW=/mnt/files/shadow ZV_USERS_GROUP=/mnt/files/group
exec "$@"
