#!/usr/bin/env bash
# The scripts' wait for the package manager, on a scratch lock file held by
# flock (as another program's flock) and by an fcntl lock (as dpkg holds its own).
#   tests/dpkg_lock_wait.sh SOURCE_DIR
set -euo pipefail
src=$1
scratch=$(mktemp -d)
holder=""
cleanup() {
  # flock's child (sleep) first: left running it would hold the lock and the
  # test's output open for its whole minute. flock may already be gone with
  # it, so neither kill may fail the test.
  if [ -n "$holder" ]; then
    pkill -P "$holder" 2>/dev/null || true
    kill "$holder" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
. "$src/scripts/packages.sh"
lock=$scratch/lock-frontend
: >"$lock"
export LUMBRAVE_DPKG_LOCKS="$scratch/absent $lock"

held() {
  for _ in $(seq 100); do
    [ -n "$(lock_holder "$lock")" ] && return 0
    sleep 0.05
  done
  fail "the lock was never taken"
}

# Not held: on at once, nothing said.
out=$(LANG=C LC_ALL= LC_MESSAGES= wait_for_package_manager 2>&1) || fail "refused a free lock: $out"
[ -z "$out" ] || fail "said something for a free lock: $out"

# Held a short while (flock, then an fcntl lock): said once, in the locale's
# language, then on.
for kind in flock fcntl; do
  if [ "$kind" = flock ]; then
    flock "$lock" sleep 2 &
  else
    python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "r+")
fcntl.lockf(f, fcntl.LOCK_EX)
time.sleep(2)' "$lock" &
  fi
  holder=$!
  held
  out=$(LUMBRAVE_DPKG_WAIT=30 LC_ALL= LC_MESSAGES= LANG=pt_BR.UTF-8 wait_for_package_manager 2>&1) ||
    fail "$kind: gave up on a lock that was let go: $out"
  [ "$out" = "Aguardando o gerenciador de pacotes (outro apt-get em andamento)..." ] || fail "$kind: said: $out"
  wait "$holder" || true
  holder=""
done

# Held for good: one line on standard error naming the holder, and a failure.
flock "$lock" sleep 60 &
holder=$!
held
if out=$(LUMBRAVE_DPKG_WAIT=1 LC_ALL=C wait_for_package_manager 2>"$scratch/err"); then
  fail "went on while the lock was held (holder now: '$(lock_holder "$lock")')"
fi
[ "$out" = "Waiting for the package manager (another apt-get is running)..." ] || fail "said: $out"
err=$(cat "$scratch/err")
[ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "not one line: $err"
case "$err" in
  "The package manager is still held by flock (pid $holder) ($lock) after 1 s; try again when it is done.") ;;
  *) fail "the holder is not named: $err" ;;
esac
echo "the wait for the package manager works"
