#!/usr/bin/env bash
# working_folder_libraries_test.sh PLANTED MAKE_DEMO_PACK PROGRAM...: no PROGRAM loads a library from the
# folder it is run from. Each PROGRAM's run path holds no empty, relative or "." entry (an empty
# one means the working folder); and run from a folder that holds PLANTED (a library that leaves
# a mark when loaded) under the name of every library it loads, also those it loads later (the
# sound libraries), it loads none of them. A PROGRAM named kesh runs offscreen with a pack of
# sounds (MAKE_DEMO_PACK makes it) open until it has loaded the sound libraries, then gets
# SIGTERM; kesh-pack lists the pack.
set -euo pipefail
# The text tools read paths as bytes; the programs run in a UTF-8 locale, as on a desktop.
export LC_ALL=C
utf8=(env LC_ALL=C.UTF-8)
planted=$1 make_demo_pack=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/working-folder-XXXXXX")
trap 'rm -rf "$work"' EXIT
pack="$work/demo.wad"
"$make_demo_pack" "$pack"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Runs PROGRAM in the current folder with the loader's log in $1; sets `status`.
run() {
    local log=$1 program=$2
    case $(basename "$program") in
        kesh)
            "${utf8[@]}" LD_DEBUG=libs LD_DEBUG_OUTPUT="$log" QT_QPA_PLATFORM=offscreen \
                "$program" "$pack" >/dev/null 2>&1 &
            local pid=$! waited=0
            # Until libsndfile and SDL2, loaded after the first paint, are in (or it ended).
            while kill -0 "$pid" 2>/dev/null && [ $waited -lt 200 ]; do
                cat "$log".* 2>/dev/null | grep -aq 'calling init: .*libSDL2' &&
                    cat "$log".* | grep -aq 'calling init: .*libsndfile' && break
                sleep 0.1
                waited=$((waited + 1))
            done
            kill -TERM "$pid" 2>/dev/null || true
            status=0
            wait "$pid" || status=$?
            ;;
        *)
            status=0
            "${utf8[@]}" LD_DEBUG=libs LD_DEBUG_OUTPUT="$log" "$program" list "$pack" \
                >/dev/null 2>&1 ||
                status=$?
            ;;
    esac
}

for program in "$@"; do
    name=$(basename "$program")
    failed_before=$failed
    # The run path, entry by entry.
    runpath=$(readelf -d "$program" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
    IFS=: read -r -a entries <<<"$runpath:"
    for entry in "${entries[@]}"; do
        case $entry in
            /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
            *) fail "$program: run path '$runpath' has the entry '$entry'" ;;
        esac
    done
    # The empty entry that read leaves after the trailing colon is not the program's.
    [ -z "$runpath" ] || [ "${runpath: -1}" != : ] || fail "$program: run path '$runpath' ends in ':'"

    clean="$work/$name-clean" plant="$work/$name-planted"
    mkdir -p "$clean" "$plant"
    (cd "$clean" && run "$clean/log" "$program" && echo "$status" >"$clean/status")
    names=$(cat "$clean"/log.* | sed -n 's/.*calling init: \(.*\)$/\1/p' | xargs -d '\n' -n1 basename |
        sort -u | grep -av "^$name$" || true)
    grep -aq 'libsndfile' <<<"$names" || fail "$program: loaded no libsndfile ($names)"
    for library in $names; do cp "$planted" "$plant/$library"; done
    (cd "$plant" && run "$plant/log" "$program" && echo "$status" >"$plant/status")

    if [ -e "$plant/planted-library-was-loaded" ]; then
        fail "$program ran a library planted in its working folder"
    fi
    if cat "$plant"/log.* | grep -a 'calling init:' | grep -av 'calling init: /' | grep -aq .; then
        fail "$program loaded a library by a relative path: $(cat "$plant"/log.* | grep -a 'calling init:' | grep -av 'calling init: /')"
    fi
    if cat "$plant"/log.* | grep -aF "calling init: $plant/" | grep -aq .; then
        fail "$program loaded from its working folder: $(cat "$plant"/log.* | grep -aF "calling init: $plant/")"
    fi
    [ "$(cat "$clean/status")" = "$(cat "$plant/status")" ] ||
        fail "$program ended with $(cat "$plant/status") beside the planted libraries, $(cat "$clean/status") without"
    [ $failed -ne $failed_before ] ||
        echo "$program: $(wc -w <<<"$names") libraries, none taken from the working folder"
done
exit $failed
