#!/usr/bin/env bash
# Fails the test run when it wrote under a real system path the system uses or
# left a System V IPC object behind. "begin" records the starting point and
# empties the tests' system roots, "end" compares.
# Usage: guard.sh begin|end STATE_DIR TEST_ROOT KEY_BASE KEY_SPAN [ROOT_LIST]
# In a private IPC namespace (scripts/run-tests makes one) every object there
# is this run's; in the machine's shared one only keys in this build tree's
# window [KEY_BASE, KEY_BASE + KEY_SPAN) are, so runs of other trees at the
# same time do not count.
set -u
mode=$1
state=$2
test_root=${3:-}
key_base=${4:-0}
key_span=${5:-0}
root_list=${6:-}

watched() {
  for d in /etc /var/log /var/tmp/adapter_provider /var/tmp/zvsim /opt /vmfs /var/lib/zvfu /lib/modules /lib/udev; do
    [ -e "$d" ] && find "$d" -xdev -newer "$state/marker" -print 2>/dev/null
  done
  [ -d /usr/lib ] && find /usr/lib -maxdepth 1 -newer "$state/marker" -print 2>/dev/null
  for d in /tmp /run; do
    [ -d "$d" ] && find "$d" -maxdepth 1 \( -name 'zv*' -o -name 'czv*' -o -name 'iSCSI_SDMAPI.log' \) \
      -newer "$state/marker" -print 2>/dev/null
  done
}

private_ipc() {
  local mine init
  mine=$(readlink /proc/self/ns/ipc 2>/dev/null) || return 1
  init=$(readlink /proc/1/ns/ipc 2>/dev/null) || return 1
  [ -n "$mine" ] && [ -n "$init" ] && [ "$mine" != "$init" ]
}

ipc_objects() {
  # key and id of every semaphore set, shared memory segment and queue
  local all=$1 key id
  { ipcs -s; ipcs -m; ipcs -q; } 2>/dev/null | awk '$1 ~ /^0x/ {print $1, $2}' |
    while read -r key id; do
      if [ "$all" = 1 ] || { [ $((key)) -ge $((key_base)) ] && [ $((key)) -lt $((key_base + key_span)) ]; }; then
        echo "$key $id"
      fi
    done | sort
}

all=0
private_ipc && all=1

# The test run that owns this tree's roots: begin and end run as children of
# one ctest. A second run of the same tree would empty the roots under the
# first one's tests and make them fail for no fault of theirs.
other_run() {
  local pid
  pid=$(cat "$state/owner" 2>/dev/null) || return 1
  [ -n "$pid" ] && [ "$pid" != "$PPID" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = ctest ] && echo "$pid"
}

case $mode in
  begin)
    if pid=$(other_run); then
      echo "guard: another test run of this build tree is under way (ctest $pid); wait for it to end"
      exit 1
    fi
    rm -rf "$state"
    mkdir -p "$state"
    touch "$state/marker"
    echo "$PPID" > "$state/owner"
    # Every run starts from empty system roots: what a killed run left there
    # (a shared database, state files) must not reach this one. The roots may
    # live in memory, which a restart empties, so each is made anew from the
    # build tree's list. One rm and one mkdir for all of them: a process per
    # folder cost seconds before any test could start.
    if [ -n "$test_root" ]; then
      rm -rf "$test_root"
      mkdir -p "$test_root"
      if [ -n "$root_list" ] && [ -f "$root_list" ]; then
        (cd "$test_root" && tr '\n' '\0' < "$root_list" | xargs -0 -r mkdir -p --)
      fi
    fi
    ipc_objects $all > "$state/ipc.before"
    ;;
  end)
    if pid=$(other_run); then
      echo "guard: the roots belong to another test run of this build tree (ctest $pid); left as they are"
      exit 1
    fi
    [ -f "$state/marker" ] || { echo "guard: no starting point in $state"; exit 1; }
    rc=0
    written=$(watched | sort -u)
    if [ -n "$written" ]; then
      echo "guard: the test run wrote under real system paths:"
      echo "$written"
      rc=1
    fi
    ipc_objects $all > "$state/ipc.after"
    left=$(comm -13 "$state/ipc.before" "$state/ipc.after")
    if [ -n "$left" ]; then
      echo "guard: System V objects left behind (key id):"
      echo "$left"
      rc=1
    fi
    [ $rc -eq 0 ] && echo "guard: nothing written under system paths, no IPC objects left"
    [ "$(cat "$state/owner" 2>/dev/null)" = "$PPID" ] && rm -f "$state/owner"
    # Roots in memory would hold the machine's memory (hundreds of MiB per
    # build tree) until the next run of the same tree; ZV_KEEP_TEST_ROOTS=1
    # keeps them to look at.
    case $test_root in
      /dev/shm/*) [ "${ZV_KEEP_TEST_ROOTS:-0}" = 1 ] || rm -rf "$test_root" ;;
    esac
    exit $rc
    ;;
  *)
    echo "usage: guard.sh begin|end STATE_DIR TEST_ROOT KEY_BASE KEY_SPAN [ROOT_LIST]" >&2
    exit 2
    ;;
esac
