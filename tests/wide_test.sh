#!/bin/bash
# Images of rows of 10^8 samples and more, each streamed into rulecheck,
# which holds every sample to the rule and counts the bytes, never
# keeping the image: a row in parts, binary and plain, in memory that does
# not grow with the width.
#   wide_test.sh GRAYRAMP RULECHECK
set -u
grayramp=$1
rulecheck=$2
status=0
check() {
  local expected=$1 kind=$2 maxval=$3 width=$4 height=$5 form=$6 got
  shift 6
  if ! got=$(set -o pipefail; "$grayramp" "$@" |
    "$rulecheck" "$kind" "$maxval" "$width" "$height" "$form" "$width" 2>&1) ||
    [[ $got != "$expected"* ]]; then
    echo "FAIL: grayramp $*: ${got:-no result}"
    status=1
  else
    echo "ok: grayramp $*: $got"
  fi
}
# The header and two rows of 2 bytes a sample.
check "400000025 bytes, 200000002 samples checked" ellipse 65535 100000001 2 binary \
  -ellipse -maxval 65535 100000001 2
check "" rectangle 255 100000000 2 plain -plain -rectangle 100000000 2
exit $status
