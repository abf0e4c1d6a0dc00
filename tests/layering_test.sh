#!/bin/sh
# layering_test.sh NM ARCHIVE: the objects of the static library ARCHIVE
# stand in layers, each calling only those below it: no object uses a
# symbol of another that, directly or through others, uses one of its
# own. NM is the build's nm (a cross build's reads its own objects). On a
# cycle, its objects and the symbols that tie them are named.
set -u
[ $# -eq 2 ] || { echo "usage: layering_test.sh NM ARCHIVE"; exit 2; }
listing=$("$1" -A -P "$2") || { echo "$1 cannot read $2"; exit 1; }
printf '%s\n' "$listing" | awk '
  # "ARCHIVE[MEMBER]: SYMBOL TYPE ...": an upper-case type but U is a
  # definition that other objects can reach; U, and a weak symbol that is
  # not defined (w, v), a use. Lower-case types are the object'"'"'s own.
  {
    member = $1
    sub(/^.*\[/, "", member)
    sub(/\]:$/, "", member)
    objects[member] = 1
    if ($3 == "U" || $3 == "w" || $3 == "v")
      uses[member, $2] = 1
    else if ($3 ~ /^[A-Z]$/)
      definer[$2] = member
  }
  END {
    for (key in uses) {
      split(key, part, SUBSEP)
      user = part[1]
      symbol = part[2]
      if (!(symbol in definer) || definer[symbol] == user)
        continue
      edge = user SUBSEP definer[symbol]
      if (!(edge in why))
        why[edge] = symbol
    }
    # Peel off every object that uses none of those left, or that none of
    # them uses, until none can be: what is left is the cycles.
    for (o in objects) left[o] = 1
    do {
      peeled = 0
      for (o in left) {
        calls = 0
        called = 0
        for (edge in why) {
          split(edge, part, SUBSEP)
          if (part[1] == o && (part[2] in left)) calls = 1
          if (part[2] == o && (part[1] in left)) called = 1
        }
        if (!calls || !called) { delete left[o]; peeled = 1 }
      }
    } while (peeled)
    failed = 0
    for (edge in why) {
      split(edge, part, SUBSEP)
      if ((part[1] in left) && (part[2] in left)) {
        if (!failed)
          print "FAIL: these objects call each other, directly or through others:"
        printf "  %s uses %s of %s\n", part[1], why[edge], part[2]
        failed = 1
      }
    }
    if (failed) exit 1
    n = 0
    for (o in objects) n++
    printf "ok: the %d objects of the library call one way\n", n
  }'
