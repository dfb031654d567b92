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
# Includes written in the other ways the language allows, which cross nothing.
put pack/forms.cpp '#  include <vector>
%:include "pack/c.h"
#include /* the header of this part */ "platform/files/a.h" // and a comment
#include <platform/files/a.h>'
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
# The same faults, written so that a compiler still builds them: a library's header or a
# project header in the other brackets, a file of another kind, a comment or a digraph in the
# directive, a line spliced, a path from the file system's root or through a sibling include
# root, and a header named by a macro.
put pack/quoted.cpp '#include "sndfile.h"'
put ui/quoted.cpp '#include "SDL2/SDL.h"'
put pack/angled.cpp '#include <platform/sound/kept.h>'
put platform/files/angled.cpp '#include <ui/d.h>'
put platform/files/sibling.cpp '#include <../ui/ui/d.h>'
put pack/other.inl '#include "../ui/d.h"'
put pack/comment.cpp '#include /* c */ "ui/d.h"'
put pack/digraph.cpp '%:include "ui/d.h"'
put pack/spliced.cpp '#include \
"ui/d.h"'
put pack/rooted.cpp "#include \"$tree/ui/d.h\""
put pack/macro.cpp '#define H "ui/d.h"
#include H'
if "$cmake" -DSOURCE_DIR="$tree" -P "$check" >"$work/out" 2>&1; then
    fail "a tree with faults passed"
fi
grep -v -e '^CMake Error' -e 'faults against the layers' -e '^$' "$work/out" |
    sed "s|$tree|TREE|g" | sort >"$work/got"
sort >"$work/expected" <<'EOF'
elsewhere/g.cpp: is in no part of cmake/layers.cmake
pack/through.h: reaches <sndfile.h> through platform/sound/kept.h, which only platform/sound may know
pack/up.cpp: ui/d.h: pack may not use ui
platform/files/tool.cpp: tools/kesh-pack/e.h: platform/files may not use tools/kesh-pack
ui/beside.cpp: ../pack/c.h: not written from the project's root
ui/direct.cpp: reaches <SDL.h>, which only platform/media may know
pack/angled.cpp: reaches <sndfile.h> through platform/sound/kept.h, which only platform/sound may know
pack/comment.cpp: ui/d.h: pack may not use ui
pack/digraph.cpp: ui/d.h: pack may not use ui
pack/macro.cpp: #include H: names no header as it stands
pack/other.inl: ../ui/d.h: not written from the project's root
pack/quoted.cpp: reaches <sndfile.h>, which only platform/sound may know
pack/rooted.cpp: TREE/ui/d.h: not written from the project's root
pack/spliced.cpp: ui/d.h: pack may not use ui
platform/files/angled.cpp: ui/d.h: platform/files may not use ui
platform/files/sibling.cpp: ../ui/ui/d.h: not written from the project's root
ui/quoted.cpp: reaches <SDL2/SDL.h>, which only platform/media may know
EOF
diff -u "$work/expected" "$work/got" >&2 || fail "the faults named are not the ones in the tree"

[ "$failures" -eq 0 ]
