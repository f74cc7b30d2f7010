#!/bin/bash
# Runs one end-to-end case through the program and through the independent reference model and
# compares the console transcripts and every file the two leave behind, byte for byte.
#
#   tools/compare_with_reference.sh CASE_DIR BINARY
#
# CASE_DIR holds `dialogue` (the lines typed) and the observation files in `input/`, or names them
# one a line in `fixtures` (taken from the shared fixtures folder two levels up).  Exit status 0
# when everything agrees, 1 on a difference, 2 on a usage error.
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 CASE_DIR BINARY" >&2
    exit 2
fi
case_dir=$(cd "$1" && pwd) || exit 2
binary=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
model=$(cd "$(dirname "$0")" && pwd)/reference_model.py
[ -f "$case_dir/dialogue" ] || { echo "no dialogue in $case_dir" >&2; exit 2; }
[ -x "$binary" ] || { echo "not an executable: $binary" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/program" "$work/model"

fill() {
    if [ -d "$case_dir/input" ]; then
        cp -p "$case_dir"/input/* "$1"/ 2>/dev/null
    fi
    if [ -f "$case_dir/fixtures" ]; then
        while read -r name; do
            [ -n "$name" ] && cp -p "$case_dir/../../fixtures/$name" "$1"/
        done < "$case_dir/fixtures"
    fi
}
fill "$work/program"
fill "$work/model"

(cd "$work/program" && "$binary" < "$case_dir/dialogue" > ../program.stdout 2> ../program.stderr)
program_rc=$?
python3 "$model" --dir "$work/model" --dialogue "$case_dir/dialogue" \
    > "$work/model.stdout" 2> "$work/model.stderr"
model_rc=$?

status=0
show_difference() {   # label, program file, model file
    if ! cmp -s "$2" "$3"; then
        status=1
        echo "DIFFERS: $1"
        cmp "$2" "$3" 2>&1 | head -1
        diff <(cat -A "$2") <(cat -A "$3") | head -20
    fi
}

show_difference "console transcript" "$work/program.stdout" "$work/model.stdout"
names=$( (cd "$work/program" && ls -A; cd "$work/model" && ls -A) | sort -u)
for name in $names; do
    if [ ! -e "$work/program/$name" ]; then
        status=1; echo "DIFFERS: $name written only by the model"
    elif [ ! -e "$work/model/$name" ]; then
        status=1; echo "DIFFERS: $name written only by the program"
    else
        show_difference "$name" "$work/program/$name" "$work/model/$name"
    fi
done
if [ "$program_rc" != "$model_rc" ]; then
    echo "note: exit status program $program_rc, model $model_rc"
fi
# The error report goes to standard error; its first line is defined, the error number of a file
# failure is the program's own choice, so a difference there is only reported.
if ! cmp -s "$work/program.stderr" "$work/model.stderr"; then
    echo "note: standard error differs (program, then model):"
    head -3 "$work/program.stderr" | sed 's/^/  program: /'
    head -3 "$work/model.stderr" | sed 's/^/  model:   /'
fi
[ $status = 0 ] && echo "SAME: $(basename "$case_dir")"
exit $status
