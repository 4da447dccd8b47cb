#!/usr/bin/env bash
# Runs a command with the settings of the sanitizer test pass: every AddressSanitizer and
# UndefinedBehaviorSanitizer finding ends the process that made it, and leaks are checked at exit
# against tests/sanitizers/lsan.supp, which names only Mesa, fontconfig, X and Assimp libraries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Reports name functions through LLVM's symbolizer; llvm-14 installs it without the unversioned name.
symbolizer=""
for candidate in "$(command -v llvm-symbolizer || true)" /usr/lib/llvm-14/bin/llvm-symbolizer; do
  [[ -n $candidate && -x $candidate ]] && { symbolizer=":external_symbolizer_path=$candidate"; break; }
done
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1$symbolizer${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1$symbolizer${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# While the process exits, libglvnd unloads Mesa's GLX library and its driver before the leak check
# runs, and their allocations would be left without a library name to suppress them by. Loaded
# here as well, they stay mapped to the end.
preload=(libGLX_mesa.so.0)
for driver in /usr/lib/*/dri/swrast_dri.so; do
  [[ -e $driver ]] && { preload+=("$driver"); break; }
done
export LD_PRELOAD="${preload[*]}${LD_PRELOAD:+ $LD_PRELOAD}"
exec "$@"
