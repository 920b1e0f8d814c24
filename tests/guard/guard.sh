#!/usr/bin/env bash
# Fails the test run when it wrote under a real system path the system uses or
# left a System V IPC object behind. "begin" records the starting point,
# "end" compares.
set -u
mode=$1
state=$2

watched() {
  for d in /etc /var/log /var/tmp/adapter_provider /opt /vmfs /var/lib/zvfu /lib/modules /lib/udev; do
    [ -e "$d" ] && find "$d" -xdev -newer "$state/marker" -print 2>/dev/null
  done
  [ -d /usr/lib ] && find /usr/lib -maxdepth 1 -newer "$state/marker" -print 2>/dev/null
  for d in /tmp /run; do
    [ -d "$d" ] && find "$d" -maxdepth 1 \( -name 'zv*' -o -name 'czv*' -o -name 'iSCSI_SDMAPI.log' \) \
      -newer "$state/marker" -print 2>/dev/null
  done
}

ipc_objects() {
  # key and id of every semaphore set, shared memory segment and queue
  { ipcs -s; ipcs -m; ipcs -q; } 2>/dev/null | awk '$1 ~ /^0x/ {print $1, $2}' | sort
}

case $mode in
  begin)
    rm -rf "$state"
    mkdir -p "$state"
    touch "$state/marker"
    ipc_objects > "$state/ipc.before"
    ;;
  end)
    [ -f "$state/marker" ] || { echo "guard: no starting point in $state"; exit 1; }
    rc=0
    written=$(watched | sort -u)
    if [ -n "$written" ]; then
      echo "guard: the test run wrote under real system paths:"
      echo "$written"
      rc=1
    fi
    ipc_objects > "$state/ipc.after"
    left=$(comm -13 "$state/ipc.before" "$state/ipc.after")
    if [ -n "$left" ]; then
      echo "guard: System V objects left behind (key id):"
      echo "$left"
      rc=1
    fi
    [ $rc -eq 0 ] && echo "guard: nothing written under system paths, no IPC objects left"
    exit $rc
    ;;
  *)
    echo "usage: guard.sh begin|end STATE_DIR" >&2
    exit 2
    ;;
esac
