#!/bin/sh
# version_test.sh VERSION RELEASE SOURCES: every place that names
# grayramp's version names VERSION, the one -version prints and the release
# files' names are made of, which is either RELEASE (the project's version)
# released, or RELEASE with a mark ("~dev") while RELEASE is not yet
# released, a mark that dpkg and rpm both sort before RELEASE. The places:
# the newest entry of packaging/changelog (which the Debian package and the
# RPMs carry), the man page's footer, the release files that the READMEs
# name, and, for RELEASE, CHANGELOG.md's newest section and the README's
# word on it. Until a release all of them say it is not yet released and
# none gives a date; a release dates every one of them the same day. Every
# version that CHANGELOG.md heads a section with has its link.
set -u
[ $# -eq 3 ] || { echo "usage: version_test.sh VERSION RELEASE SOURCES"; exit 2; }
version=$1
release=$2
cd "$3" || exit 1
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

case $version in
"$release") released=yes ;;
"$release"~?*)
  released=no
  if command -v dpkg >/dev/null 2>&1; then
    dpkg --compare-versions "$version" lt "$release" || fail "dpkg places $version after $release"
  else
    echo "dpkg is not installed: its order of $version and $release not tried"
  fi
  if command -v rpm >/dev/null 2>&1; then
    order=$(rpm --eval "%{lua: print(rpm.vercmp('$version', '$release'))}")
    [ "$order" = -1 ] || fail "rpm places $version after $release ($order)"
  else
    echo "rpm is not installed: its order of $version and $release not tried"
  fi
  ;;
*)
  released=no
  fail "the version $version is neither $release nor $release with a mark that begins '~'"
  ;;
esac

# Its day, YYYY-MM-DD, of a Debian change log's date ("Fri, 18 Dec 2026
# 12:00:00 +0000"), in the entry's own time zone.
debian_day() {
  echo "$1" | awk '{
    month = index("JanFebMarAprMayJunJulAugSepOctNovDec", $3)
    if (month % 3 == 1) printf "%04d-%02d-%02d\n", $4, (month + 2) / 3, $2
  }'
}

debian=$(sed -n '1s/^grayramp (\([^)]*\)) \([^;]*\);.*/\1 \2/p' packaging/changelog)
[ "${debian% *}" = "$version" ] || fail "packaging/changelog's newest entry is '${debian% *}'"
trailer=$(sed -n '/^ -- /{s/^ -- .*>  //p;q;}' packaging/changelog)
man=$(sed -n 's/^\.TH GRAYRAMP 1 \("[^"]*"\|[^ "]*\) "grayramp \([^"]*\)".*/\1 \2/p' docs/grayramp.1)
[ "${man##* }" = "$version" ] || fail "the man page's footer says '${man##* }'"
man=${man% *}
heading=$(grep -m 1 '^## \[' CHANGELOG.md)
[ "${heading%%]*}" = "## [$release" ] || fail "CHANGELOG.md's newest section is '$heading'"
if [ $released = no ]; then
  [ "$heading" = "## [$release] - not yet released" ] ||
    fail "CHANGELOG.md's newest section, '$heading', does not say that $release is not yet released"
  [ "${debian#* }" = UNRELEASED ] || fail "packaging/changelog gives $version '${debian#* }', not UNRELEASED"
  [ "$man" = '"not yet released"' ] || fail "the man page's footer gives $version the date $man"
  grep -q "grayramp $release is not released yet" README.md || fail "README.md does not say that $release is not released yet"
else
  day=${heading#"## [$release] - "}
  case $day in
  [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]) ;;
  *) fail "CHANGELOG.md's newest section, '$heading', does not date $release" ;;
  esac
  [ "${debian#* }" != UNRELEASED ] || fail "packaging/changelog has the release $release UNRELEASED"
  [ "$man" = "$day" ] || fail "the man page's footer dates $release $man, CHANGELOG.md $day"
  [ "$(debian_day "$trailer")" = "$day" ] || fail "packaging/changelog dates $release '$trailer', CHANGELOG.md $day"
  if grep -q 'not released yet' README.md; then
    fail "README.md says that a version is not released yet"
  fi
fi
for named in $(sed -n 's/^## \[\([^]]*\)\].*/\1/p' CHANGELOG.md); do
  grep -q "^\[$named\]: " CHANGELOG.md || fail "CHANGELOG.md has no link for [$named]"
done
for document in README.md packaging/README.linux packaging/README.windows; do
  for file in $(grep -Eo 'grayramp[-_][0-9][0-9.]*[0-9](~[0-9A-Za-z]+)?' "$document" | sort -u); do
    case $file in
    "grayramp-$version" | "grayramp_$version") ;;
    *) fail "$document names $file" ;;
    esac
  done
done
[ $failed -eq 0 ] && echo "ok: every place names $version"
exit $failed
