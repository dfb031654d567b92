#!/bin/sh
# The layer check on trees of its own: one that holds each kind of fault, each of which it must
# name and no other, and the same tree without them, which it must pass. Arguments: cmake and
# the check's script.
set -eu
cmake=$1
check=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/layer-check-XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/tree
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

put() {
    mkdir -p "$(dirname "$tree/$1")"
    printf '%s\n' "$2" >"$tree/$1"
}

# A clean tree: each part includes what it may, and libsndfile stays in platform/sound.
put platform/files/a.h '#pragma once'
put platform/sound/b.h '#include "platform/files/a.h"'
put platform/sound/b.cpp '#include <sndfile.h>
#include "platform/sound/b.h"'
put pack/c.h '#include "platform/sound/b.h"'
put ui/d.h '#include "pack/c.h"
#include "ui_form1.h"'
put tools/kesh-pack/e.cpp '#include "pack/c.h"'
put tests/f.cpp '#include "ui/d.h"
#include <sndfile.h>'
"$cmake" -DSOURCE_DIR="$tree" -P "$check" >"$work/out" 2>&1 || fail "a clean tree: $(cat "$work/out")"

# Each fault, once.
put pack/up.cpp '#include "ui/d.h"'
put platform/files/tool.cpp '#include "tools/kesh-pack/e.h"'
put tools/kesh-pack/e.h '#pragma once'
put platform/sound/kept.h '#include <sndfile.h>'
put pack/through.h '#include "platform/sound/kept.h"'
put ui/beside.cpp '#include "../pack/c.h"'
put ui/direct.cpp '#include <SDL.h>'
put elsewhere/g.cpp ''
if "$cmake" -DSOURCE_DIR="$tree" -P "$check" >"$work/out" 2>&1; then
    fail "a tree with faults passed"
fi
grep -v -e '^CMake Error' -e 'faults against the layers' -e '^$' "$work/out" | sort >"$work/got"
sort >"$work/expected" <<'EOF'
elsewhere/g.cpp: is in no part of cmake/layers.cmake
pack/through.h: reaches <sndfile.h> through platform/sound/kept.h, which only platform/sound may know
pack/up.cpp: ui/d.h: pack may not use ui
platform/files/tool.cpp: tools/kesh-pack/e.h: platform/files may not use tools/kesh-pack
ui/beside.cpp: ../pack/c.h: not written from the project's root
ui/direct.cpp: reaches <SDL.h>, which only platform/media may know
EOF
diff -u "$work/expected" "$work/got" >&2 || fail "the faults named are not the ones in the tree"

[ "$failures" -eq 0 ]
