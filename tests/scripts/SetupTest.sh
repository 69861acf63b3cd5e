#!/usr/bin/env bash
# scripts/setup against stand-ins for apt-get, dpkg-query and id (first on PATH): how it meets the
# package manager's lock held by another install. Usage: SetupTest.sh <case>
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-setup-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# Every package is missing unless FAKE_INSTALLED is set.
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
# Called as dpkg-query -W -f=<format> <package>...
[ -n "${FAKE_INSTALLED:-}" ] || exit 1
format=${2#-f=}
shift 2
for p in "$@"; do
  line=${format//'${Package}'/$p}
  printf '%b' "${line//'${Status}'/install ok installed}"
done
FAKE
# Root, so no sudo is needed.
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
# Records each call; the first FAKE_LOCKED calls fail as apt-get does while another install holds the
# lists lock (FAKE_LOCKED=always: every call), FAKE_FAIL=1 fails as an unknown package does.
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG"
n=$(wc -l <"$FAKE_LOG")
if [ "${FAKE_FAIL:-}" = 1 ]; then
  echo "E: Unable to locate package no-such-package" >&2
  exit 100
fi
if [ "${FAKE_LOCKED:-0}" = always ] || [ "$n" -le "${FAKE_LOCKED:-0}" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
exit 0
FAKE
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" FAKE_LOG="$work/calls"
: >"$FAKE_LOG"

fail() { echo "FAIL: $*" >&2; echo "--- apt-get calls:" >&2; cat "$FAKE_LOG" >&2; exit 1; }

case "${1:-}" in
  waits_for_lock)
    # The lock is held for the first two calls: setup waits, then updates and installs.
    rc=0
    FAKE_LOCKED=2 CORVANTA_APT_WAIT=120 "$top/scripts/setup" >"$work/out" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || { cat "$work/out" >&2; fail "setup failed ($rc) while the lock was held for a while"; }
    grep -q "holds the package manager's lock; waiting" "$work/out" || fail "no word that it waits"
    [ "$(grep -c '^-o DPkg::Lock::Timeout=[0-9]* update' "$FAKE_LOG")" -eq 3 ] || fail "update not retried"
    grep -q '^-o DPkg::Lock::Timeout=[0-9]* install -y -qq .*ninja-build' "$FAKE_LOG" || fail "no install"
    ;;
  gives_up_with_a_message)
    # The lock stays held: setup gives up after the bounded wait and says why and what to do.
    rc=0
    start=$SECONDS
    FAKE_LOCKED=always CORVANTA_APT_WAIT=3 "$top/scripts/setup" >"$work/out" 2>&1 || rc=$?
    [ "$rc" -ne 0 ] || fail "setup succeeded while the lock stayed held"
    [ $((SECONDS - start)) -ge 3 ] || fail "setup gave up before its wait was over"
    grep -q "still holds the package manager's lock after 3 s" "$work/out" || { cat "$work/out" >&2; fail "no clear message"; }
    grep -q 'CORVANTA_APT_WAIT' "$work/out" || fail "the message does not say how to wait longer"
    ! grep -q ' install ' "$FAKE_LOG" || fail "install ran without an update"
    ;;
  other_errors_fail_at_once)
    # A failure that is not the lock is not waited on.
    rc=0
    FAKE_FAIL=1 CORVANTA_APT_WAIT=600 "$top/scripts/setup" >"$work/out" 2>&1 || rc=$?
    [ "$rc" -eq 100 ] || fail "exit $rc, not apt-get's 100"
    [ "$(wc -l <"$FAKE_LOG")" -eq 1 ] || fail "apt-get retried on an error that is not the lock"
    grep -q 'Unable to locate package' "$work/out" || fail "apt-get's error is not shown"
    ;;
  nothing_missing)
    FAKE_INSTALLED=1 "$top/scripts/setup" >"$work/out" 2>&1 || fail "setup failed with everything installed"
    [ ! -s "$FAKE_LOG" ] || fail "apt-get ran with everything installed"
    ;;
  *)
    echo "usage: $0 waits_for_lock|gives_up_with_a_message|other_errors_fail_at_once|nothing_missing" >&2
    exit 2
    ;;
esac
