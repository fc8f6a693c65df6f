#!/usr/bin/env bash
# scripts/need-packages against fake dpkg-query, apt-get, sudo and id on a
# PATH that holds nothing else: what it checks, what it installs, with
# whose rights, and what it says when it may not.
#
#   tests/scripts/need_packages_test.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?usage: need_packages_test.sh SOURCE_DIR}
script=$source_dir/scripts/need-packages
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0
case_failed=0

# The fakes log every call to $FAKE/calls. dpkg-query answers "not-installed"
# for the names in $FAKE/missing; apt-get install takes the names it is given
# off that list, unless $FAKE/stale is there (a stale package list: it
# fails until apt-get update removes it).
fake_dir=$work/bin
mkdir -p "$fake_dir"
cat >"$fake_dir/dpkg-query" <<'FAKE'
#!/bin/bash
echo "dpkg-query $*" >>"$FAKE/calls"
package=${!#}
while IFS= read -r name; do
  if [[ $name == "$package" ]]; then
    printf 'unknown ok not-installed'
    exit 0
  fi
done <"$FAKE/missing"
printf 'install ok installed'
FAKE
cat >"$fake_dir/apt-get" <<'FAKE'
#!/bin/bash
echo "apt-get $*" >>"$FAKE/calls"
if [[ $1 == update ]]; then
  /bin/rm -f "$FAKE/stale"
  exit 0
fi
[[ -e $FAKE/stale ]] && exit 100
shift
remaining=()
while IFS= read -r name; do
  keep=1
  for given in "$@"; do [[ $given == "$name" ]] && keep=0; done
  (( keep )) && remaining+=("$name")
done <"$FAKE/missing"
(( ${#remaining[@]} )) && printf '%s\n' "${remaining[@]}" >"$FAKE/missing" || : >"$FAKE/missing"
exit 0
FAKE
cat >"$fake_dir/id" <<'FAKE'
#!/bin/bash
echo "${FAKE_UID:-0}"
FAKE
cat >"$fake_dir/sudo" <<'FAKE'
#!/bin/bash
echo "sudo $*" >>"$FAKE/calls"
[[ ${FAKE_SUDO:-none} == nopassword ]] || exit 1
shift
[[ $1 == true ]] && exit 0
exec "$@"
FAKE
chmod +x "$fake_dir"/*

cat >"$work/list" <<'EOF2'
# a small list
[build]
cmake
libcli11-dev   # the command lines
g++

[test]
chromium
[board]
qemu-user
EOF2

# run NAME EXPECTED_STATUS MISSING SUDO UID SET...: runs the script in a
# fresh fake state; leaves its output in $out and the calls in $calls.
run() {
  local name=$1 expected=$2 missing=$3 sudo=$4 uid=$5
  shift 5
  case_name=$name
  case_failed=0
  export FAKE=$work/$name
  mkdir -p "$FAKE"
  : >"$FAKE/calls"
  : >"$FAKE/missing"
  local package
  for package in $missing; do echo "$package" >>"$FAKE/missing"; done
  local path=$fake_dir
  if [[ $sudo == absent ]]; then
    mkdir -p "$FAKE/bin"
    for tool in dpkg-query apt-get id; do ln -sf "$fake_dir/$tool" "$FAKE/bin/$tool"; done
    path=$FAKE/bin
  fi
  [[ $name == stale-lists ]] && : >"$FAKE/stale"
  out=$(PATH=$path FAKE_SUDO=$sudo FAKE_UID=$uid FR_PACKAGE_LIST=$work/list "$bash" "$script" "$@" 2>&1)
  status=$?
  calls=$(<"$FAKE/calls")
  if [[ $status -ne $expected ]]; then
    fail "exit status $status, wanted $expected"
  fi
}

fail() {
  echo "FAILED $case_name: $1" >&2
  echo "  output: $out" >&2
  echo "  calls: $calls" >&2
  case_failed=1
}

expect_output() { [[ $out == "$1" ]] || fail "output is not '$1'"; }
expect_calls_without() { [[ $calls != *"$1"* ]] || fail "called $1"; }
expect_call() { grep -qxF -- "$1" <<<"$calls" || fail "no call '$1'"; }
done_case() {
  if (( case_failed )); then failures=$((failures + 1)); else passed=$((passed + 1)); fi
  case_failed=0
}

# Everything there: silent, and nothing but the checks is run.
run all-there 0 "" nopassword 1000 build test board
expect_output ""
expect_calls_without apt-get
expect_calls_without sudo
[[ $(grep -c '^dpkg-query' <<<"$calls") -eq 5 ]] || fail "not one check for each of the 5 packages"
done_case

# Missing as root: apt-get installs exactly what is missing, in the list's
# order, without sudo; the packages of a set not asked for are not checked.
run root 0 "g++ cmake qemu-user" absent 0 build test
expect_call "apt-get install -y --no-install-recommends cmake g++"
expect_calls_without "apt-get update"
expect_calls_without qemu-user
[[ $(<"$FAKE/missing") == qemu-user ]] || fail "the missing build packages were not installed"
done_case

# Missing, not root, sudo without a password: installed through sudo -n.
run sudo 0 "libcli11-dev" nopassword 1000 build
expect_call "sudo -n apt-get install -y --no-install-recommends libcli11-dev"
done_case

# Missing, not root, sudo would ask for a password: the one command, no install.
run sudo-asks 1 "chromium cmake" password 1000 build test
expect_output "need-packages: missing Debian packages: cmake chromium; install them with
  sudo apt-get install -y --no-install-recommends cmake chromium"
expect_calls_without apt-get
done_case

# Missing, not root, no sudo at all: the command through su.
run no-sudo 1 "cmake" absent 1000 build
expect_output "need-packages: missing Debian packages: cmake; install them with
  su root -c 'apt-get install -y --no-install-recommends cmake'"
expect_calls_without apt-get
done_case

# A stale package list: the install fails, the lists are refreshed, the
# install is tried again.
run stale-lists 0 "cmake" absent 0 build
expect_call "apt-get update"
[[ $(grep -c '^apt-get install' <<<"$calls") -eq 2 ]] || fail "the install was not tried again after the update"
done_case

# An install that leaves a package missing fails: an apt-get that installs nothing.
export FAKE=$work/still-missing2
mkdir -p "$FAKE"; : >"$FAKE/calls"; printf 'cmake\n' >"$FAKE/missing"
cat >"$FAKE/apt-get" <<'FAKE2'
#!/bin/bash
echo "apt-get $*" >>"$FAKE/calls"
exit 0
FAKE2
chmod +x "$FAKE/apt-get"
for tool in dpkg-query id; do ln -sf "$fake_dir/$tool" "$FAKE/$tool"; done
case_name=apt-leaves-one
out=$(PATH=$FAKE FAKE_UID=0 FR_PACKAGE_LIST=$work/list "$bash" "$script" build 2>&1)
status=$?
calls=$(<"$FAKE/calls")
[[ $status -eq 1 ]] || fail "exit status $status after an install that left cmake missing"
[[ $out == *"still missing after apt-get: cmake"* ]] || fail "does not name what is still missing"
done_case

# A set that the list does not have, and no set at all: usage errors, nothing checked.
run unknown-set 2 "" absent 0 build tests
expect_calls_without dpkg-query
[[ $out == *"no set [tests]"* ]] || fail "does not name the unknown set"
done_case
run no-set 2 "" absent 0
done_case

# Without dpkg-query it says it cannot check and goes on.
case_name=no-dpkg
mkdir -p "$work/empty"
out=$(PATH=$work/empty FR_PACKAGE_LIST=$work/list "$bash" "$script" build 2>&1)
status=$?
calls=""
[[ $status -eq 0 ]] || fail "exit status $status without dpkg-query"
[[ $out == *"no dpkg-query"* ]] || fail "does not say it cannot check"
done_case

# The project's own list has the sets the scripts ask for.
case_name=own-list
for set_name in build test board; do
  grep -qxF "[$set_name]" "$source_dir/packages/debian.txt" || fail "packages/debian.txt has no [$set_name]"
done
done_case

echo "$passed passed, $failures failed"
(( failures == 0 ))
