# Sourced by the CI scripts: sets `leaks` to 1 when LeakSanitizer works
# here, else to 0. Leak checking stops the process to scan it, which some
# containers forbid (no ptrace); without it the other checks still run.
# $1 is the compiler to probe with, $2 the name to report under.
leak_probe() {
  local compiler=$1 who=$2 dir report
  leaks=1
  dir=$(mktemp -d)
  printf '#include <cstdlib>\nint main() { void* volatile p = std::malloc(7); p = nullptr; return 0; }\n' >"$dir/leak.cc"
  if "$compiler" -fsanitize=address -g "$dir/leak.cc" -o "$dir/leak" 2>/dev/null; then
    report=$(ASAN_OPTIONS=detect_leaks=1 "$dir/leak" 2>&1 || true)
    if ! grep -q 'detected memory leaks' <<<"$report"; then
      leaks=0
      echo "$who: leak checking does not work here; running without it" >&2
    fi
  fi
  rm -rf "$dir"
}
