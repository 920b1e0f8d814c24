# Sourced by the wrappers that run a test in a private mount namespace.
# enter_mount_namespace MARKER ARGS...: unless the variable MARKER is 1, re-run
# the calling script with ARGS under `unshare -m` (-Urm when not root) and
# MARKER=1; exit 77 (skipped) where this machine cannot make a namespace.
enter_mount_namespace() {
  marker=$1
  shift
  eval "inside=\${$marker:-}"
  [ "$inside" = 1 ] && return 0
  if [ "$(id -u)" = 0 ]; then flags=-m; else flags=-Urm; fi
  if ! unshare $flags true 2>/dev/null; then
    echo "cannot make a mount namespace here: skipped"
    exit 77
  fi
  export "$marker=1"
  exec unshare $flags --propagation private "$0" "$@"
}
