#!/usr/bin/env bash
# The headless verifier built for 64-bit Arm Linux and run under qemu gives
# the release build's verification report byte for byte and checks the corpus.
. scripts/checks/lib.sh

report=$(reference_verify)
rm -rf build-arm64
# Linked statically: dynamically linked against the cross C library, the
# verifier's first thread never starts under qemu (its runs play on threads).
cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSSUVANE_PLATFORM=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DCMAKE_EXE_LINKER_FLAGS=-static -DZLIB_USE_STATIC_LIBS=ON >"$work/configure.txt" 2>&1 \
  || { cat "$work/configure.txt"; fail "configure"; }
cmake --build build-arm64 --target ossuvane_verify -j"${JOBS:-$(nproc)}" >"$work/build.txt" 2>&1 \
  || { tail -n 40 "$work/build.txt"; fail "the arm64 build"; }
file build-arm64/ossuvane_verify | grep -q 'ARM aarch64' || fail "the arm64 build made no arm64 program"
pass "the arm64 verifier built"
arm64() { qemu-aarch64-static build-arm64/ossuvane_verify "$@"; }
arm64 --verify 2>"$work/verify-arm64.txt" || { cat "$work/verify-arm64.txt"; fail "--verify under qemu exited non-zero"; }
cmp "$report" "$work/verify-arm64.txt" || { diff "$report" "$work/verify-arm64.txt" || true; fail "the arm64 verification differs"; }
pass "the arm64 verification is the x86-64 build's, byte for byte"
journals=$(same_corpus_check arm64 arm64)
pass "the arm64 build checks the corpus as the x86-64 build does ($journals journals)"
