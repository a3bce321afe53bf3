#!/usr/bin/env bash
# Installs, builds and runs every test, in four steps:
#  1. the normal build with warnings as errors, and every test in it; a private
#     D-Bus session with an unlocked throwaway Secret Service keyring is started
#     for them and stopped again;
#  2. a build with AddressSanitizer and UndefinedBehaviorSanitizer (leak
#     detection on) of the core tests (import, recurrence, the settings file
#     and its rules, CSV and the export's column rules), run
#     once;
#  3. the fuzz targets (clang's libFuzzer) of the import and of the settings
#     file's reader and writer, for a bounded time on their seed corpora
#     (DL_FUZZ_SECONDS in all, default 60: five sixths for the import);
#  4. the import's tests under ThreadSanitizer: it reads large files on
#     several threads.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$top/scripts/install-deps.sh" test

echo "== 1/4: build with warnings as errors, all tests"
bash "$top/scripts/build.sh" -DDATELENS_WERROR=ON
dbus-run-session -- bash "$top/scripts/test-services.sh" \
  ctest --test-dir "$top/build" --output-on-failure -j"$jobs"

echo "== 2/4: core tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$top" -B "$top/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDATELENS_WERROR=ON -DDATELENS_SANITIZE=ON
cmake --build "$top/build-sanitize" -j"$jobs" --target dl_core_tests
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$top/build-sanitize" -L core --output-on-failure -j"$jobs"

echo "== 3/4: fuzz smoke test of the import and the settings file"
CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$top/build-fuzz" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDATELENS_WERROR=ON -DDATELENS_FUZZ=ON \
  -DDATELENS_BUILD_TESTS=OFF
cmake --build "$top/build-fuzz" -j"$jobs" --target fuzz_import fuzz_settings
fuzz_seconds=${DL_FUZZ_SECONDS:-60}
settings_seconds=$(( fuzz_seconds / 6 > 0 ? fuzz_seconds / 6 : 1 ))
bash "$top/tests/fuzz/run-fuzz.sh" "$top/build-fuzz/fuzz_import" $(( fuzz_seconds - settings_seconds > 0 ? fuzz_seconds - settings_seconds : 1 ))
bash "$top/tests/fuzz/run-fuzz.sh" "$top/build-fuzz/fuzz_settings" "$settings_seconds"

echo "== 4/4: the import's tests under ThreadSanitizer"
cmake -S "$top" -B "$top/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDATELENS_WERROR=ON -DDATELENS_TSAN=ON
cmake --build "$top/build-tsan" -j"$jobs" --target test_import_core
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$top/build-tsan" -R '^test_import_core\.' --output-on-failure -j"$jobs"
