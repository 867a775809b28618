#!/usr/bin/env bash
# Checks that every C++ source of the repository is formatted as .clang-format says.
#   scripts/check-format.sh         report files that differ (exit 1 if any)
#   scripts/check-format.sh --fix   rewrite them in place
# The formatter's output changes between clang-format releases; the project pins the major version
# Debian 12 ships (14), so a different version is reported instead of producing a false failure.
set -euo pipefail
cd "$(dirname "$0")/.."

want_major=14
fix=0
[[ "${1:-}" == "--fix" ]] && fix=1

formatter=""
for candidate in clang-format-$want_major clang-format; do
    if command -v "$candidate" >/dev/null 2>&1; then
        formatter=$candidate
        break
    fi
done
if [[ -z "$formatter" ]]; then
    echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
    exit 2
fi
major=$("$formatter" --version | sed -n 's/.*version \([0-9]\+\).*/\1/p')
if [[ "$major" != "$want_major" ]]; then
    echo "check-format: $formatter is version $major, the project formats with $want_major" >&2
    exit 2
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find src tests bench server -name '*.cpp' -o -name '*.h' | sort)
fi

if ((fix)); then
    "$formatter" -i "${files[@]}"
    exit 0
fi

# One formatter run for the whole tree: starting it once per file costs minutes on a busy machine.
report=$("$formatter" --dry-run --Werror "${files[@]}" 2>&1) && status=0 || status=$?
if ((status)); then
    mapfile -t bad < <(grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$report" | cut -d: -f1 | sort -u)
    if ((${#bad[@]} == 0)); then
        echo "$report" >&2
        echo "check-format: $formatter failed" >&2
        exit 1
    fi
    printf 'not formatted: %s\n' "${bad[@]}"
    echo "check-format: ${#bad[@]} of ${#files[@]} files differ from .clang-format (scripts/check-format.sh --fix)" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
