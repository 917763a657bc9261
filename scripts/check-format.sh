#!/usr/bin/env bash
# Fails when a C or C++ file of the project is not in the project's clang-format style (.clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
bad=()
while IFS= read -r file; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done < <(git ls-files '*.c' '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
    printf 'not in the project style (run clang-format -i on it): %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "format: every C and C++ file in the project style"
