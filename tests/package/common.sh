# Shared by the package tests: sourced after `set -uo pipefail`.

# Skips the test (status 77) when a tool it needs is missing.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      { echo "skipped: $tool is not installed (scripts/deps.sh installs it)"; exit 77; }
  done
}

# A scratch folder for the test's life; fail=1 marks a failed check.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

expect() {  # expect WHAT WANT GOT
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"; diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") || true
    fail=1
  fi
}
