# shellcheck shell=bash
# Sourced by ./run, start-program.sh and db-server.sh: finds running instances
# of the program, closes inherited descriptors before a long-lived process
# starts, and tells when there is no display.

# The program keeps one instance per user with the lock file "Dovrant.lock" in
# its runtime folder: $XDG_RUNTIME_DIR, else Qt's fallback runtime-<user> in
# the temporary folder, else the temporary folder itself.
instance_lock_files() {
  local tmp=${TMPDIR:-/tmp} d
  for d in "${XDG_RUNTIME_DIR:-}" "$tmp/runtime-$(id -un)" "$tmp"; do
    [ -n "$d" ] && [ -f "$d/Dovrant.lock" ] && printf '%s\n' "$d/Dovrant.lock"
  done
  return 0
}

# pid exe: true when the process runs that executable (also when the file was
# rebuilt since the process started).
process_runs() {
  local e
  [ -e "/proc/$1/exe" ] || return 1
  [ "/proc/$1/exe" -ef "$2" ] && return 0
  e=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
  [ "${e% (deleted)}" = "$2" ]
}

# exe: true while an instance of that program runs. The lock's holder comes
# first; a restarted instance waits for the ending one's lock and runs for a
# moment without it, so every process is looked at as well.
program_running() {
  local exe=$1 f pid p
  while IFS= read -r f; do
    pid=$(head -n 1 "$f" 2>/dev/null) || continue
    [[ $pid =~ ^[0-9]+$ ]] && process_runs "$pid" "$exe" && return 0
  done < <(instance_lock_files)
  for p in /proc/[0-9]*; do
    [ "/proc/${p#/proc/}/exe" -ef "$exe" ] 2>/dev/null && return 0
  done
  return 1
}

# Runs a command with every descriptor above standard error closed, so that a
# server or watcher that outlives the caller holds none of its lock files.
exec_without_descriptors() {
  local fd
  for fd in /proc/$BASHPID/fd/*; do
    fd=${fd##*/}
    [ "$fd" -gt 2 ] 2>/dev/null && eval "exec $fd>&-"
  done
  exec "$@"
}

# The program is a desktop program: without a display (and no Qt platform
# chosen, as the tests do) it can only run under xvfb-run, unseen.
no_display() {
  [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]
}

say_no_display() {
  echo "No display: the program needs a desktop; run ./run in a terminal of your desktop session, or give it one with DISPLAY=:0 ./run (or ssh -X)."
}
