# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced before running a build made with -DMIVO_SANITIZE=address,undefined: the options of
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer for every test program and
# for the program itself started by the end-to-end scripts.
_mivo_sanitizers=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Full stacks (the system libraries have no frame pointers), so that the suppressions match
# exactly the frames they name.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:fast_unwind_on_malloc=0:malloc_context_size=30
export LSAN_OPTIONS=suppressions=$_mivo_sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:report_error_type=1
unset _mivo_sanitizers
