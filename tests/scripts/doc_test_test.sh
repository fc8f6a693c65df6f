#!/usr/bin/env bash
# scripts/doc-test on small documents of its own: a shown output that is
# the run's passes, a changed one fails with the difference, an unmarked
# example that talks to a register fails, varying parts are allowed only
# where marked, --update writes the run's output, and variables carry from
# one example to the next.
#
#   tests/scripts/doc_test_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=${1:?usage: doc_test_test.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: doc_test_test.sh SOURCE_DIR BUILD_DIR}
runner=$source_dir/scripts/doc-test
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {
  if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED $1" >&2; echo "$out" >&2; fi
}
doc() { cat >"$work/$1.md"; }
run() { out=$(python3 "$runner" --build "$build" "$@" 2>&1); status=$?; }

doc right <<'MD'
<!-- doc-test: version vary="id [0-9A-F]{8}" -->
```sh
export FRHOST_PORT=demo/host
WORD=kept
build/bin/frhost raw 51
```

```text
status 00
id 00000000
data 000005
```

<!-- doc-test: carried -->
```sh
echo "$WORD $FRHOST_PORT"
```

```text
kept demo/host
```
MD
run "$work/right.md"
check "a matching document passes" '[[ $status -eq 0 && $out == *"2 passed, 0 failed"* ]]'

sed 's/data 000005/data 000006/' "$work/right.md" >"$work/changed.md"
run "$work/changed.md"
check "a changed answer fails with the difference" '[[ $status -eq 1 && $out == *"-data 000006"* && $out == *"+data 000005"* ]]'

sed 's/ vary="id \[0-9A-F\]{8}"//' "$work/right.md" >"$work/unmasked.md"
run "$work/unmasked.md"
check "a varying id fails where it is not marked" '[[ $status -eq 1 && $out == *"1 passed, 1 failed"* ]]'

doc unmarked <<'MD'
```sh
build/bin/frhost status
```
MD
run "$work/unmarked.md"
check "an unmarked example that talks to a register fails" '[[ $status -eq 1 && $out == *"is not marked"* ]]'

doc refused <<'MD'
<!-- doc-test: refused -->
```sh
build/bin/frhost --port demo/host --cashier 1 --password 5 shift open
```
MD
run "$work/refused.md"
check "a refusal where success is wanted fails" '[[ $status -eq 1 && $out == *"exit status 1, not 0"* ]]'

cp "$work/changed.md" "$work/update.md"
run --update "$work/update.md"
check "--update writes the run's output" '[[ $status -eq 0 ]] && grep -qx "data 000005" "$work/update.md" && ! grep -q "data 000006" "$work/update.md"'
run "$work/update.md"
check "the updated document passes" '[[ $status -eq 0 ]]'

echo "$passed passed, $failed failed"
(( failed == 0 ))
