#!/bin/sh
# Runs a program that starts the OS layer, whose SNIA loader reads the fixed
# /etc/hba.conf and loads every library it lists: in a private mount
# namespace that file is covered by an empty one, so the machine's own list
# is never loaded. Nothing outside the namespace changes.
# Usage: private_hba_conf.sh PROGRAM [ARGS...]
# Exit 77 (skipped): the machine has an /etc/hba.conf and no namespace can be
# made to cover it.
set -eu
if [ ! -e /etc/hba.conf ]; then exec "$@"; fi
. "$(dirname "$0")/mount_namespace.sh"
enter_mount_namespace ZV_HBA_CONF_NAMESPACE "$@"
cover=$(mktemp)
trap 'rm -f "$cover"' EXIT
mount --bind "$cover" /etc/hba.conf
"$@"
