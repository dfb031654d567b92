#!/bin/sh
# Adds Kesh, from the folder this script is in, to the desktop's application menu of the current
# user. Kesh stays where it is; run this again after moving the folder.
set -eu

# The folder's path may hold any character, a line end last among them: "x" keeps the command
# substitutions from dropping it. An exported CDPATH would take cd to another folder of that
# name and have it print where it went.
folder=$(dirname -- "$0"; echo x)
folder=${folder%??}
here=$(CDPATH='' cd -- "$folder" && pwd; echo x)
here=${here%??}
data=${XDG_DATA_HOME:-$HOME/.local/share}

# GLib's launcher (GNOME's menu) cannot start a program from a folder whose path is no valid
# UTF-8 (it drops the key) or holds a '%': nothing is written for such a folder.
refuse() {
    echo "install-desktop-entry.sh: the folder's path $1; GLib's launcher (GNOME's menu)" \
        "could not start Kesh from there. Nothing was installed; move the folder to one" \
        "whose path has no such name and run this again." >&2
    exit 1
}
# Converted to UTF-32, which takes what GLib takes: from UTF-8 to UTF-8, iconv lets through
# bytes of UTF-8's form for numbers beyond U+10FFFF, which no character has.
printf '%s' "$here" | iconv -f UTF-8 -t UTF-32 >/dev/null 2>&1 || refuse "is no valid UTF-8"
case $here in
    *%*) refuse "holds a '%'" ;;
esac

mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps" "$data/metainfo"

# `path` as one quoted argument of the Exec key. The key's quoting puts a backslash before '"',
# '`', '$' and '\'; and the value is a string, whose own escapes (a backslash as "\\", line ends
# and tabs as \n, \r and \t) are undone first. So a backslash of the path is written as four and
# a dollar sign as "\\$".
exec_argument() {
    rest=$1
    quoted=
    tab=$(printf '\t')
    cr=$(printf '\r')
    newline='
'
    while [ -n "$rest" ]; do
        character=${rest%"${rest#?}"}
        rest=${rest#?}
        case $character in
            \\) quoted="$quoted\\\\\\\\" ;;
            \" | \` | \$) quoted="$quoted\\\\$character" ;;
            "$tab") quoted="$quoted\\t" ;;
            "$cr") quoted="$quoted\\r" ;;
            "$newline") quoted="$quoted\\n" ;;
            *) quoted="$quoted$character" ;;
        esac
    done
    printf '"%s"' "$quoted"
}


# The entry as shipped, but for its Exec line; %f is the file a file manager opens with Kesh.
exec_line="Exec=$(exec_argument "$here/kesh") %f"
while IFS= read -r line || [ -n "$line" ]; do
    case $line in
        Exec=*) printf '%s\n' "$exec_line" ;;
        *) printf '%s\n' "$line" ;;
    esac
done <"$here/org.kesh.Kesh.desktop" >"$data/applications/org.kesh.Kesh.desktop"
cp "$here/org.kesh.Kesh.svg" "$data/icons/hicolor/scalable/apps/org.kesh.Kesh.svg"
cp "$here/org.kesh.Kesh.metainfo.xml" "$data/metainfo/org.kesh.Kesh.metainfo.xml"
command -v update-desktop-database >/dev/null && update-desktop-database "$data/applications" || true
echo "Kesh is in the application menu: $data/applications/org.kesh.Kesh.desktop"
