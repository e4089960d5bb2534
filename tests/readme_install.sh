#!/usr/bin/env bash
# The README's build and install lines, exactly as written, in a scratch copy
# of the sources, with a scratch prefix in place of /usr/local: every file
# the README names is installed, and the installed programs run.
#   tests/readme_install.sh SOURCE_DIR
set -euo pipefail
src=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
prefix=$scratch/prefix
# The lines of the "Installing it" block that run cmake, their comments dropped.
mapfile -t lines < <(awk '/^### Installing it/ { block = 1 } block && /^```/ { fence++; if (fence == 2) exit; next }
  block && fence == 1 && /^cmake / { sub(/[ \t]+#.*/, ""); print }' "$src/README.md")
[ "${#lines[@]}" -ge 2 ] || fail "no build and install lines in README.md"

# The sources as a fresh clone has them: what git tracks, else all but build trees.
mkdir "$scratch/src"
if git -C "$src" ls-files -z >"$scratch/files" 2>/dev/null && [ -s "$scratch/files" ]; then
  (cd "$src" && tar -c --null -T "$scratch/files" 2>/dev/null || true) | tar -x -C "$scratch/src"
else
  tar -c -C "$src" --exclude='./build*' --exclude='./demo' . | tar -x -C "$scratch/src"
fi
for line in "${lines[@]}"; do
  echo "+ $line"
  (cd "$scratch/src" && bash -c "${line//\/usr\/local/$prefix}") >"$scratch/log" 2>&1 ||
    fail "'$line' failed: $(tail -20 "$scratch/log")"
done

for f in bin/lumbrave bin/lumbrave-keytest share/man/man1/lumbrave.1 share/man/man1/lumbrave-keytest.1 \
  share/lumbrave/AJUDA.TXT share/locale/pt_BR/LC_MESSAGES/lumbrave.mo; do
  [ -s "$prefix/$f" ] || fail "$f was not installed"
done
[ "$("$prefix/bin/lumbrave" --version)" = "lumbrave 1.03" ] || fail "the installed program does not run"
LANG=C.UTF-8 LC_ALL= "$prefix/bin/lumbrave-keytest" --help | grep -q "lumbrave-keytest" || fail "the installed key tester does not run"
cmp -s "$prefix/share/lumbrave/AJUDA.TXT" "$src/scripts/demo-data/AJUDA.TXT" || fail "AJUDA.TXT is not the shipped one"
echo "the README's install lines work"
