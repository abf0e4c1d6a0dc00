#!/bin/sh
# version_test.sh VERSION SOURCES: every place that names grayramp's
# version names VERSION, the project's (which -version prints, and the
# release files' names are made of): the newest entry of both change logs
# (CHANGELOG.md, and packaging/changelog, which the Debian package and the
# RPMs carry), the man page's footer, and every release file that the
# READMEs name. Both change logs agree on whether it is released yet, and
# every version that CHANGELOG.md heads a section with has its link.
set -u
[ $# -eq 2 ] || { echo "usage: version_test.sh VERSION SOURCES"; exit 2; }
version=$1
cd "$2" || exit 1
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

debian=$(sed -n '1s/^grayramp (\([^)]*\)) \([^;]*\);.*/\1 \2/p' packaging/changelog)
[ "${debian% *}" = "$version" ] || fail "packaging/changelog's newest entry is '${debian% *}'"
man=$(sed -n 's/^\.TH GRAYRAMP 1 [^ ]* "grayramp \([^"]*\)".*/\1/p' docs/grayramp.1)
[ "$man" = "$version" ] || fail "the man page's footer says '$man'"
heading=$(grep -m 1 '^## \[' CHANGELOG.md)
[ "${heading%%]*}" = "## [$version" ] || fail "CHANGELOG.md's newest section is '$heading'"
# Not yet released: no date in CHANGELOG.md, UNRELEASED for Debian;
# released: a date, and a distribution to release to.
case $heading in
"## [$version] - not yet released") [ "${debian#* }" = UNRELEASED ] ||
  fail "CHANGELOG.md says $version is not yet released, packaging/changelog gives it '${debian#* }'" ;;
"## [$version] - "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]) [ "${debian#* }" != UNRELEASED ] ||
  fail "CHANGELOG.md dates $version, packaging/changelog has it UNRELEASED" ;;
*) fail "CHANGELOG.md's newest section neither dates $version nor says it is not yet released" ;;
esac
for named in $(sed -n 's/^## \[\([^]]*\)\].*/\1/p' CHANGELOG.md); do
  grep -q "^\[$named\]: " CHANGELOG.md || fail "CHANGELOG.md has no link for [$named]"
done
for document in README.md packaging/README.linux packaging/README.windows; do
  for file in $(grep -o 'grayramp[-_][0-9][0-9.]*[0-9]' "$document" | sort -u); do
    case $file in
    "grayramp-$version" | "grayramp_$version") ;;
    *) fail "$document names $file" ;;
    esac
  done
done
[ $failed -eq 0 ] && echo "ok: every place names $version"
exit $failed
