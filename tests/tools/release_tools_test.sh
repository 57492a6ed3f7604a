#!/usr/bin/env bash
# The maintainers' tools as maintainers run them, on the demo installation and release:
#   release_tools_test.sh sign    SOURCE_DIR CHECKER   sign-release.sh with a password key and a -W key
#   release_tools_test.sh check   SOURCE_DIR CHECKER   check-release.sh: its refusals, a bad release
#                                                      and a good one, README's samples are its output
#   release_tools_test.sh schema  SOURCE_DIR CHECKER   README's schema block is what the data store creates
#   release_tools_test.sh patches SOURCE_DIR CHECKER   make-patches.sh, signed, installs through its patch
set -euo pipefail
mode=$1
source_dir=$2
checker=$3
export QUENDIX_BUILD_DIR=$(dirname "$(dirname "$(dirname "$checker")")")

work=$(mktemp -d "${TMPDIR:-/tmp}/quendix-release-tools.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
expect_contains() {  # text needle what
  grep -qF -- "$2" <<<"$1" || fail "$3: no \"$2\" in:"$'\n'"$1"
}

prepare() {
  python3 "$source_dir/tools/demo/prepare_demo.py" "$work/installation" "$work/release" >/dev/null
}

# Every file of the tree with its content digest, signatures left out.
tree_digest() {
  (cd "$1" && find . -type f ! -name '*.minisig' -print0 | sort -z | xargs -0 sha256sum)
}

signature_comment() {
  sed -n 3p "$work/release/$1.minisig"
}

test_sign() {
  prepare
  printf 'secret words\nsecret words\n' |
    minisign -G -p "$work/protected.pub" -s "$work/protected.key" >/dev/null 2>&1
  minisign -G -W -p "$work/open.pub" -s "$work/open.key" >/dev/null

  # No terminal: the password is the first line of standard input, asked for once.
  local said
  said=$(echo "secret words" | "$source_dir/tools/sign-release.sh" "$work/release" "$work/protected.key" 2>&1) ||
    fail "protected key: $said"
  local file count=0
  while IFS= read -r -d '' file; do
    minisign -V -q -p "$work/protected.pub" -m "$file" || fail "no valid signature for $file"
    count=$((count + 1))
  done < <(find "$work/release" -type f ! -name '*.minisig' -print0)
  [ "$count" -ge 4 ] || fail "only $count files found to check"
  expect_contains "$(signature_comment config/version)" \
    "trusted comment: path:config/version signed:$(date -u +%Y-%m-%d)" "version file"
  expect_contains "$(signature_comment releases/1.5/Quendix.exe)" \
    "trusted comment: path:releases/1.5/Quendix.exe release:1.5" "executable"

  # On a terminal (script(1) gives it one) the password is asked once, for all files.
  rm -f "$work"/release/config/version.minisig
  said=$(echo "secret words" | script -qec \
    "'$source_dir/tools/sign-release.sh' '$work/release' '$work/protected.key'" /dev/null 2>&1) ||
    fail "protected key on a terminal: $said"
  [ "$(grep -c "Password for" <<<"$said")" -eq 1 ] || fail "the password was not asked once: $said"
  minisign -V -q -p "$work/protected.pub" -m "$work/release/config/version" ||
    fail "no valid signature after signing on a terminal"

  # A file outside releases/<v>/ belongs to the release that config/version names.
  mkdir -p "$work/release/shared" && echo x >"$work/release/shared/a.txt"
  printf 'version=1.6\n' >"$work/release/config/version"
  "$source_dir/tools/sign-release.sh" "$work/release" "$work/open.key" </dev/null >/dev/null ||
    fail "-W key without standard input"
  minisign -V -q -p "$work/open.pub" -m "$work/release/shared/a.txt" || fail "-W key signature"
  expect_contains "$(signature_comment shared/a.txt)" "path:shared/a.txt release:1.6" "shared file"
  expect_contains "$(signature_comment releases/1.5/update_commands)" "release:1.5" "older release"

  # A wrong password signs nothing and says so.
  rm -f "$work/release/config/version.minisig"
  if said=$(echo "wrong" | "$source_dir/tools/sign-release.sh" "$work/release" "$work/protected.key" 2>&1); then
    fail "a wrong password was accepted"
  fi
  expect_contains "$said" "signing config/version failed" "wrong password"
  [ ! -e "$work/release/config/version.minisig" ] || fail "a wrong password left a signature"
}

# The fenced block after "<!-- check-release sample: NAME -->" in README.
readme_sample() {
  awk -v marker="<!-- check-release sample: $1 -->" '
    $0 == marker { state = 1; next }
    state == 1 && /^```/ { state = 2; next }
    state == 2 && /^```/ { exit }
    state == 2 { print }' "$source_dir/README.md"
}

expect_readme_sample() {  # name output
  local documented
  documented=$(readme_sample "$1")
  [ -n "$documented" ] || fail "README has no check-release sample \"$1\""
  [ "$2" = "$documented" ] ||
    fail "README's check-release sample \"$1\" is not the real output; the real one:"$'\n'"$2"$'\n'"$(diff <(echo "$documented") <(echo "$2") || true)"
}

# Sets `output` (standard output and error) and `status`.
check_release() {  # installation [--public-key KEY]
  status=0
  output=$("$source_dir/tools/check-release.sh" "$work/release" "$@" 2>&1) || status=$?
}

test_check() {
  prepare
  local before
  before=$(tree_digest "$work/installation")

  check_release "$work/installation"
  [ "$status" -eq 0 ] || fail "good release: exit $status: $output"
  expect_readme_sample installs "$output"

  minisign -G -W -p "$work/k.pub" -s "$work/k.key" >/dev/null
  minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null
  "$source_dir/tools/sign-release.sh" "$work/release" "$work/k.key" >/dev/null
  local key
  key=$(sed -n 2p "$work/k.pub")
  check_release "$work/installation" --public-key "$key"
  [ "$status" -eq 0 ] || fail "signed release: exit $status: $output"
  [ "$output" = "$(readme_sample installs | grep -v '^signatures: not checked')" ] ||
    fail "signed release: not README's sample without the unchecked signatures:"$'\n'"$output"

  # Edited after signing: only the key tells, and then says what to do.
  local commands=$work/release/releases/1.5/update_commands
  cp "$commands" "$work/update_commands.saved"
  echo "# edited after signing" >>"$commands"
  check_release "$work/installation"
  [ "$status" -eq 0 ] || fail "edited release without a key: exit $status: $output"
  expect_contains "$output" "signatures: not checked (no --public-key given)"$'\n'"count: 0" \
    "edited release without a key"
  check_release "$work/installation" --public-key "$key"
  [ "$status" -eq 1 ] || fail "edited release with the key: exit $status"
  expect_contains "$output" "signature check failed for releases/1.5/update_commands: content does not match
  sign the release again after every change: tools/sign-release.sh RELEASE-TREE SECRET-KEY" \
    "edited release with the key"
  mv "$work/update_commands.saved" "$commands"

  # Refused before any run, each with its line ("\n" between two) and nothing after it.
  mkdir -p "$work/no-installation/dbs"
  local name installation key expected_status expected
  while IFS='|' read -r name installation key expected_status expected; do
    if [ -n "$key" ]; then
      check_release "$installation" --public-key "$key"
    else
      check_release "$installation"
    fi
    [ "$status" -eq "$expected_status" ] || fail "$name: exit $status, not $expected_status"
    expected=${expected//\\n/$'\n'}
    [ "$output" = "$expected" ] || fail "$name: printed"$'\n'"$output"$'\n'"instead of"$'\n'"$expected"
  done <<CASES
no installation|$work/no-installation||1|update refused: the working directory holds neither version nor Quendix.exe, so it is no Quendix installation
key that is no key|$work/installation|RWQnokey|64|--public-key is no minisign public key: give the second line of the release key's .pub file (56 characters, starting with RW), not "RWQnokey"
key file|$work/installation|$work/k.pub|64|--public-key takes the key itself, the second line of $work/k.pub, not the file
another key|$work/installation|$(sed -n 2p "$work/other.pub")|1|signature check failed for config/version: not signed with the release key\n  sign the release with the secret key of --public-key: tools/sign-release.sh RELEASE-TREE SECRET-KEY (or check --public-key)
CASES

  # A port that another program holds is named, not silently replaced.
  python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(); print(s.getsockname()[1], flush=True)
time.sleep(60)' >"$work/held-port" &
  local holder=$! held_port=""
  for _ in $(seq 100); do held_port=$(cat "$work/held-port"); [ -n "$held_port" ] && break; sleep 0.1; done
  check_release "$work/installation" --port "$held_port"
  kill "$holder"
  wait "$holder" 2>/dev/null || true
  [ "$status" -eq 69 ] || fail "taken port: exit $status"
  [ "$output" = "port $held_port is taken: another program listens on it"$'\n'"choose another with --port, or leave --port out for a free one" ] ||
    fail "taken port: $output"

  printf 'version=1.4' >"$work/release/config/version"
  check_release "$work/installation"
  [ "$status" -eq 1 ] || fail "release not newer: exit $status"
  [ "$output" = "no update offered: released version 1.4 is not newer than installed version 1.4" ] ||
    fail "release not newer: $output"
  printf 'version=1.5' >"$work/release/config/version"

  # A data file named as the updater's own scratch file is refused with the updater's line,
  # before anything is fetched.
  cp "$commands" "$work/update_commands.saved"
  printf 'file::releases/1.5/files/Quendix.exe.form;Quendix.EXE.form;x\n' >>"$commands"
  check_release "$work/installation"
  [ "$status" -eq 1 ] || fail "own file: exit $status"
  [ "$output" = "path of the installation's own files: Quendix.EXE.form"$'\n'"signatures: not checked (no --public-key given)"$'\n'"count: 1000" ] ||
    fail "own file: $output"
  mv "$work/update_commands.saved" "$commands"

  # The release author's mistakes, as README shows them.
  readme_sample "added commands" >>"$work/release/releases/1.5/update_commands"
  check_release "$work/installation"
  [ "$status" -eq 1 ] || fail "bad release: exit $status"
  expect_readme_sample refused "$output"

  [ "$before" = "$(tree_digest "$work/installation")" ] || fail "the installation was changed"
  [ ! -e "$work/installation/logs" ] || fail "the installation got a log"
}

test_schema() {
  local readme=$source_dir/README.md printed documented
  printed=$("$checker" --schema) || fail "--schema failed"
  documented=$(sed -n '/^<!-- schema: generated/,/^<!-- end of schema -->/p' "$readme" |
    sed '1,2d;$d' | sed '$d')
  [ "$printed" = "$documented" ] ||
    fail "README's schema block differs from the data store's; replace it with the output of"$'\n'"  $checker --schema"$'\n'"$(diff <(echo "$documented") <(echo "$printed") || true)"
}

test_patches() {
  prepare
  local release=$work/release/releases/1.5 said status output
  for earlier in 1.3 1.4; do
    mkdir -p "$work/release/releases/$earlier"
    python3 -c "import sys; sys.path.insert(0, '$source_dir/tools/demo'); import prepare_demo as d;
sys.stdout.buffer.write(d.executable('$earlier'))" >"$work/release/releases/$earlier/Quendix.exe"
  done
  cmp -s "$work/release/releases/1.4/Quendix.exe" "$work/installation/Quendix.exe" ||
    fail "the demo's 1.4 executable is not the installed one"
  said=$("$source_dir/tools/make-patches.sh" "$work/release" --from 1 2>&1) || fail "make-patches: $said"
  local sha_new sha_old
  sha_new=$(sha256sum "$release/Quendix.exe" | cut -d' ' -f1)
  sha_old=$(sha256sum "$work/installation/Quendix.exe" | cut -d' ' -f1)
  expect_contains "$(cat "$release/Quendix.exe.forms")" \
    "target $(stat -c %s "$release/Quendix.exe") $sha_new" "description"
  expect_contains "$(cat "$release/Quendix.exe.forms")" \
    "patch patches/Quendix.exe.from-1.4.zst $(stat -c %s "$release/patches/Quendix.exe.from-1.4.zst") $(sha256sum "$release/patches/Quendix.exe.from-1.4.zst" | cut -d' ' -f1) $sha_old" \
    "description"
  [ ! -e "$release/patches/Quendix.exe.from-1.3.zst" ] || fail "--from 1 made a patch from 1.3"
  zstd -q -d --patch-from="$work/installation/Quendix.exe" "$release/patches/Quendix.exe.from-1.4.zst" -c |
    cmp -s - "$release/Quendix.exe" || fail "the patch does not give the new executable"
  zstd -q -d "$release/Quendix.exe.zst" -c | cmp -s - "$release/Quendix.exe" ||
    fail "the compressed file does not give the new executable"

  # Made again with the default: patches from both earlier releases, nothing left over.
  said=$("$source_dir/tools/make-patches.sh" "$work/release" 2>&1) || fail "make-patches: $said"
  [ "$(grep -c '^patch ' "$release/Quendix.exe.forms")" -eq 2 ] || fail "not two patches: $said"

  minisign -G -W -p "$work/k.pub" -s "$work/k.key" >/dev/null
  "$source_dir/tools/sign-release.sh" "$work/release" "$work/k.key" >/dev/null
  expect_contains "$(signature_comment releases/1.5/patches/Quendix.exe.from-1.4.zst)" \
    "path:releases/1.5/patches/Quendix.exe.from-1.4.zst release:1.5" "patch signature"
  status=0
  output=$("$source_dir/tools/check-release.sh" "$work/release" "$work/installation" \
    --public-key "$(sed -n 2p "$work/k.pub")" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "patched release: exit $status: $output"
  expect_contains "$output" "count: 0" "patched release"
  local patch_bytes
  patch_bytes=$(stat -c %s "$release/patches/Quendix.exe.from-1.4.zst")
  expect_contains "$output" \
    "Quendix.exe from releases/1.5/patches/Quendix.exe.from-1.4.zst: $patch_bytes bytes" \
    "patched release"
  # The downloads count the patch that came over the line, not the executable it became.
  expect_contains "$output" "(Quendix.exe $patch_bytes bytes)" "patched release's downloads"
}

case "$mode" in
  sign) test_sign ;;
  check) test_check ;;
  schema) test_schema ;;
  patches) test_patches ;;
  *) echo "unknown mode $mode" >&2; exit 64 ;;
esac
[ "$failures" -eq 0 ]
