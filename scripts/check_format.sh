#!/usr/bin/env bash
# Fails, listing the files, when a tracked .cpp or .h file differs from what
# clang-format makes of it with the root .clang-format. Fix with
#   clang-format -i <files>
# TINDREL_SKIP_FORMAT_CHECK=1 skips the check; it is meant only for a branch
# under way whose tree is not yet formatted, never for a finished change.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${TINDREL_SKIP_FORMAT_CHECK:-}" = "1" ]; then
    echo "check_format: skipped (TINDREL_SKIP_FORMAT_CHECK=1)"
    exit 0
fi

CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$CLANG_FORMAT" >/dev/null; then
    echo "check_format: $CLANG_FORMAT not found (scripts/setup.sh installs it)" >&2
    exit 1
fi

# One clang-format run over every file; its complaints name the files.
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
existing=()
for f in "${files[@]}"; do
    [ -f "$f" ] && existing+=("$f") # a deleted file not yet staged has nothing to check
done
unformatted=()
if [ ${#existing[@]} -ne 0 ]; then
    # Without -Werror a difference is a warning and the run succeeds; a failed
    # run (unreadable style file, unknown option) must fail the check too.
    if ! report=$("$CLANG_FORMAT" --style=file --dry-run "${existing[@]}" 2>&1); then
        printf '%s\n' "$report" | grep -v 'code should be clang-formatted' | head -20 >&2
        echo "check_format: clang-format failed" >&2
        exit 1
    fi
    mapfile -t unformatted < <(printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: \(warning\|error\): code should be clang-formatted.*/\1/p' | sort -u)
fi

if [ ${#unformatted[@]} -ne 0 ]; then
    echo "check_format: ${#unformatted[@]} file(s) differ from clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check_format: all tracked .cpp and .h files are formatted"
