#!/bin/sh
# Runs a program that initialises the unified API, whose SNIA loader reads
# the fixed /etc/hba.conf (the library's entry goes into the simulated
# root's): in a private mount namespace /etc is covered by an overlay whose
# upper layer is a private tmpfs, so the program may create, change and
# remove that file while the machine's own is never touched.
# ZV_PRIVATE_HBA_CONF=1 tells the program it runs so.
# Usage: hba_conf_namespace.sh PROGRAM [ARGS...]
# Exit 77 (skipped): this machine cannot make the namespace or the overlay.
set -eu
. "$(dirname "$0")/../../support/mount_namespace.sh"
enter_mount_namespace ZV_UAPI_NAMESPACE "$@"
skip() {
  echo "$1: skipped"
  exit 77
}
[ -d /mnt ] || skip "no /mnt for the private layer"
mount -t tmpfs zvuapi /mnt || skip "no tmpfs"
mkdir /mnt/upper /mnt/work
mount -t overlay zvuapi -o lowerdir=/etc,upperdir=/mnt/upper,workdir=/mnt/work /etc || skip "no overlay of /etc"
# Start from an empty list, so the machine's vendor libraries are not loaded.
: > /etc/hba.conf
export ZV_PRIVATE_HBA_CONF=1
exec "$@"
