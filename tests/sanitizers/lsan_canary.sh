#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# lsan_canary under the suppressions: both of its leaks must be reported.
set -u
canary=$1
out=$("$canary" 2>&1)
rc=$?
fail() { echo "FAIL: $*"; echo "$out" | tail -n 60; exit 1; }
[ "$rc" -ne 0 ] || fail "a leak was not reported (exit code 0)"
grep -q 'Direct leak of 4242 byte' <<<"$out" || fail "the leak from a slot was suppressed"
grep -q 'in [^ ]*LeakFromASlot' <<<"$out" || fail "the slot's leak has no stack of ours"
grep -q 'in [^ ]*LeakAnObject' <<<"$out" || fail "the leaked object was suppressed"
echo "lsan canary: both leaks reported"
