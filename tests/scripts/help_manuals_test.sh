#!/usr/bin/env bash
# Each program's --help names its manual, and that manual is there.
#
#   tests/scripts/help_manuals_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=${1:?usage: help_manuals_test.sh SOURCE_DIR BUILD_DIR}
bin=${2:?usage: help_manuals_test.sh SOURCE_DIR BUILD_DIR}/bin
passed=0
failed=0
for entry in frhost:docs/frhost.md frserve:docs/frserve.md fremu:docs/fremu.md frarchive:docs/frarchive.md \
             frcore:docs/board.md frbench:docs/benchmarks.md; do
  program=${entry%%:*}
  manual=${entry#*:}
  if [[ $program == frbench && ! -x $bin/frbench ]]; then
    continue  # built only with Google Benchmark and without a sanitizer
  fi
  help=$(timeout 20 "$bin/$program" --help 2>&1)
  if [[ $help == *"$manual"* && -f $source_dir/$manual ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED $program --help does not name $manual (or it is missing):" >&2
    echo "$help" | tail -n 3 >&2
  fi
done
echo "$passed passed, $failed failed"
(( failed == 0 ))
