#!/usr/bin/env bash
# libraries-resolve.sh FOLDER LIST: ldd on every ELF file of the unpacked portable FOLDER resolves
# each library inside FOLDER or to the system's set: a library LIST (packaging/
# system-libraries.txt) names, or one such a library needs itself. A library the folder carries
# must be the folder's copy. Run on the build machine and inside the bare system.
set -euo pipefail
folder=$1
list=$2

patterns=()
while read -r pattern; do
    case $pattern in '' | '#'*) continue ;; esac
    patterns+=("$pattern")
done <"$list"
listed() {
    local pattern
    for pattern in "${patterns[@]}"; do
        # shellcheck disable=SC2053 # the list's '*' is a glob
        [[ $1 == $pattern ]] && return 0
    done
    return 1
}
is_elf() { [ "$(head -c 4 -- "$1" | od -An -c | tr -d ' ')" = '177ELF' ]; }

# "name path" for each library the loader resolves for `file` (the path may hold spaces); the
# path is empty when the library is not found.
resolved() {
    local line name path
    ldd -- "$1" | while IFS= read -r line; do
        case $line in *" => "*) ;; *) continue ;; esac
        name=${line%%" => "*}
        name=${name#"${name%%[![:space:]]*}"}
        path=${line#*" => "}
        path=${path% (0x*)}
        [ "$path" = "not found" ] && path=
        printf '%s %s\n' "$name" "$path"
    done
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
declare -A system=() needed_by_system=()
elf_files=0
while IFS= read -r -d '' file; do
    is_elf "$file" || continue
    elf_files=$((elf_files + 1))
    while read -r name path; do
        if [ -z "$path" ]; then
            fail "${file#"$folder/"}: $name is not found"
        elif [[ $path == "$folder/"* ]]; then
            :
        elif [ -e "$folder/lib/$name" ]; then
            fail "${file#"$folder/"}: $name resolves to $path, not to the folder's copy"
        else
            system[$name]=$path
        fi
    done < <(resolved "$file")
done < <(find "$folder" -type f -print0)

# What the listed system libraries bring with them is the system's too.
for name in "${!system[@]}"; do
    listed "$name" || continue
    while read -r dependency _; do
        needed_by_system[$dependency]=1
    done < <(resolved "${system[$name]}")
done
for name in "${!system[@]}"; do
    listed "$name" || [ -n "${needed_by_system[$name]:-}" ] ||
        fail "$name resolves to ${system[$name]}, outside the folder and the system's set"
done

[ "$elf_files" -gt 0 ] || fail "no ELF file in $folder"
[ "$failures" -eq 0 ] || exit 1
echo "$elf_files ELF files: every library is the folder's or the system's (${#system[@]} of the system's)"
# The system's, for the caller: one "name path" a line.
for name in "${!system[@]}"; do echo "system: $name ${system[$name]}"; done | sort
