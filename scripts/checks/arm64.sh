#!/usr/bin/env bash
# The headless verifier built for 64-bit Arm Linux and run under qemu gives
# the release build's verification report byte for byte and checks the corpus.
# Built afresh every time; the toolchain file holds the build's options.
. scripts/checks/lib.sh

report=$(reference_verify)
dir=build-arm64
rm -rf "$dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/aarch64-linux-gnu.cmake" >"$work/configure.txt" 2>&1 \
  || { cat "$work/configure.txt"; fail "configure"; }
cmake --build "$dir" --target ossuvane_verify -j"${JOBS:-$(nproc)}" >"$work/build.txt" 2>&1 \
  || { tail -n 40 "$work/build.txt"; fail "the arm64 build"; }
file "$dir/ossuvane_verify" | grep -q 'ARM aarch64, .* statically linked' || fail "the arm64 build made no static arm64 program"
pass "the arm64 verifier built"
arm64() { qemu-aarch64-static "$dir/ossuvane_verify" "$@"; }
arm64 --verify 2>"$work/verify-arm64.txt" || { cat "$work/verify-arm64.txt"; fail "--verify under qemu exited non-zero"; }
cmp "$report" "$work/verify-arm64.txt" || { diff "$report" "$work/verify-arm64.txt" || true; fail "the arm64 verification differs"; }
pass "the arm64 verification is the x86-64 build's, byte for byte"
journals=$(same_corpus_check arm64 arm64)
pass "the arm64 build checks the corpus as the x86-64 build does ($journals journals)"
