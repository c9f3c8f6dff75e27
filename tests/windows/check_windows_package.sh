#!/usr/bin/env bash
# The Windows packages as a Windows user meets them, under Wine:
# - the ZIP holds sumcheck.exe, SUMCHECK.TXT (the README for Windows) and
#   LICENSE.txt, the text as CR LF; no name the ZIP or the installer puts
#   beside the program is a name of the manifest's files, in any letter
#   case (the names come from the built manifest itself); unpacked into a
#   copy of the distribution, Windows' way (names ignoring case), the copy
#   still passes; SUMCHECK.TXT's batch example, run by cmd, tells an intact
#   copy from a damaged one and from an interrupted run, and its PowerShell
#   example's command line does too (Wine has no PowerShell: its test is
#   checked as text);
# - sumcheck.exe carries the version resource of the project's version,
#   and needs no DLL beyond Windows' own;
# - the installer, silently: for all users, the folder on the machine's
#   PATH (the program then runs by its name in any folder) and an uninstall
#   entry whose icon is the program; for the user alone, on the user's
#   PATH, beside the entries that were there; a PATH too long to change
#   whole is left as it was; the uninstaller takes all of it back and
#   leaves no key of the publisher; the uninstall entry tells the size and
#   the program has an icon and an application manifest;
# - installed again into another folder, the earlier install goes first
#   (files and PATH entry; of one deleted by hand, its PATH entry); again
#   without /D=, into the earlier folder;
# - while sumcheck.exe runs, an upgrade, an install elsewhere and an
#   uninstall each fail with status 2 and change nothing that is
#   registered or on PATH.
#   check_windows_package.sh BUILD_DIR SOURCE_DIR WINE_RUN VERSION_INFO MANIFEST_TOOL ACCESS_WORD
set -euo pipefail
build=$1 source=$2 wine_run=$3 version_info=$4 manifest_tool=$5 access_word=$6
work=$(mktemp -d)
fail() { echo "FAIL: $*" >&2; exit 1; }

wine() { "$wine_run" "$@"; }
# A Windows path of this machine's file (Wine's Z: drive).
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
# reg's answer without CR.
reg_query() { wine reg query "$@" 2>/dev/null | tr -d '\r'; }
# The value NAME of KEY ("" and status 1 when there is none).
reg_value() {
  reg_query "$1" /v "$2" | awk -v name="$2" '
    tolower($1) == tolower(name) && $2 ~ /^REG_/ { sub(/^ *[^ ]+ +REG_[A-Z_]+/, ""); sub(/^    /, ""); print; found = 1 }
    END { exit !found }'
}
reg_key_exists() { wine reg query "$1" > /dev/null 2>&1; }
machine_env='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
user_env='HKCU\Environment'
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\sumcheck'
publisher_key='Software\the sumcheck developers'

# The user's PATH as it was, given back at the end whatever happens.
user_path_before=$(reg_value "$user_env" Path) && user_path_was_set=1 || user_path_was_set=0
restore() {
  if [ -n "${runner:-}" ]; then kill "$runner" 2> /dev/null || true; fi
  for folder in sumcheck-package-test sumcheck-package-other sumcheck-package-user; do
    if [ -n "${prefix_drive:-}" ] && [ -f "$prefix_drive/$folder/Uninstall.exe" ]; then
      wine "$prefix_drive/$folder/Uninstall.exe" /S > /dev/null 2>&1 || true
    fi
  done
  if [ "$user_path_was_set" = 1 ]; then
    wine reg add "$user_env" /v Path /t REG_EXPAND_SZ /d "$user_path_before" /f > /dev/null 2>&1 || true
  else
    wine reg delete "$user_env" /v Path /f > /dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap restore EXIT

version=$(sed -n 's/^project(sumcheck VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
IFS=. read -r major minor patch <<< "$version"

(cd "$build" && cpack -C Release -B "$work/packages" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
zip=$work/packages/sumcheck-$version-windows-x64.zip
installer=$work/packages/sumcheck-$version-windows-x64.exe
[ -f "$zip" ] && [ -f "$installer" ] || fail "the packages: $(ls "$work/packages")"

# The manifest's names, from the program's own manifest.
wine "$manifest_tool" "$(windows_path "$source/distribution")" | tr -d '\r' |
  sed -n 's/^ *{"\([^"]*\)".*/\1/p' > "$work/manifest-names"
[ "$(wc -l < "$work/manifest-names")" = 21 ] || fail "the manifest's names: $(cat "$work/manifest-names")"
# Fails when a name in the list file $1 (one a line, paths relative to the
# folder) is a manifest name in any letter case.
clear_of_manifest() {
  local clash
  clash=$(awk 'NR == FNR { names[tolower($0)] = 1; next } tolower($0) in names' "$work/manifest-names" "$1")
  [ -z "$clash" ] || fail "$2 holds a name of the distribution: $clash"
}

## The ZIP

unzip -Z1 "$zip" | sort > "$work/zip-names"
[ "$(tr '\n' ' ' < "$work/zip-names")" = "LICENSE.txt SUMCHECK.TXT sumcheck.exe " ] ||
  fail "the ZIP holds: $(cat "$work/zip-names")"
clear_of_manifest "$work/zip-names" "the ZIP"
mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$zip")
unzipped=$work/unzipped
for text in SUMCHECK.TXT LICENSE.txt; do
  lf=$(tr -cd '\n' < "$unzipped/$text" | wc -c)
  crlf=$(grep -c $'\r$' "$unzipped/$text" || true)
  [ "$lf" -gt 0 ] && [ "$lf" = "$crlf" ] || fail "$text: $lf lines, $crlf of them ended by CR LF"
done
cmp -s <(tr -d '\r' < "$unzipped/LICENSE.txt") "$source/LICENSE" || fail "LICENSE.txt is not the licence"

# The README for Windows: its source with the version filled in, in
# Windows' terms, and never the access word.
readme=$work/readme.txt
tr -d '\r' < "$unzipped/SUMCHECK.TXT" > "$readme"
cmp -s "$readme" <(sed "s/@PROJECT_VERSION@/$version/g" "$source/packaging/windows/SUMCHECK.TXT") ||
  fail "SUMCHECK.TXT is not packaging/windows/SUMCHECK.TXT"
for said in "double-click" "cd /d " "PowerShell" "< NUL" "SUMCHECK_EXIT_STATUS" "%ERRORLEVEL%\|errorlevel" \
  '$LASTEXITCODE' "SUMCHECK_PRINTER" "LPT1" "C:\\\\" "PATH" "access word" "Error 24  at pgm-ctr: 520" \
  "60 seconds after its end" "sumcheck /?" "close sumcheck and try again" "at pgm-ctr: 310"; do
  grep -q -- "$said" "$readme" || fail "SUMCHECK.TXT does not say $said"
done
for number in 5 7 24 27 51 53 57 67 75; do
  grep -Eq "^ +$number   [a-z]" "$readme" || fail "SUMCHECK.TXT does not explain error $number"
done
for unsaid in "/dev/" "/media/" "lpoptions" "apt-get" "cmake" "make run" "<!--" "man sumcheck" "TERM" "\`" \
  "30 seconds"; do
  ! grep -qF -- "$unsaid" "$readme" || fail "SUMCHECK.TXT says $unsaid, which is not of Windows"
done
! grep -qiw -- "$access_word" "$readme" || fail "SUMCHECK.TXT names the access word"
[ "$(awk 'length > 80' "$readme")" = "" ] || fail "SUMCHECK.TXT has lines longer than 80 characters"

# The program: only Windows' own DLLs, and the version resource.
objdump -p "$unzipped/sumcheck.exe" | awk '/DLL Name/ {print toupper($3)}' | sort > "$work/dlls"
[ "$(tr '\n' ' ' < "$work/dlls")" = "KERNEL32.DLL MSVCRT.DLL WINSPOOL.DRV " ] ||
  fail "sumcheck.exe needs: $(cat "$work/dlls")"
[ "$(wine "$unzipped/sumcheck.exe" --version | tr -d '\r')" = "sumcheck $version" ] || fail "sumcheck.exe --version"
copyright=$(grep -m1 '^Copyright ' "$source/LICENSE")
wine "$version_info" "$(windows_path "$unzipped/sumcheck.exe")" | tr -d '\r' > "$work/version"
for line in "FILEVERSION $major.$minor.$patch.0" "PRODUCTVERSION $major.$minor.$patch.0" "FileVersion=$version" \
  "ProductVersion=$version" "ProductName=sumcheck" "OriginalFilename=sumcheck.exe" "LegalCopyright=$copyright"; do
  grep -qxF -- "$line" "$work/version" || fail "sumcheck.exe's version resource lacks $line: $(cat "$work/version")"
done
grep -q '^FileDescription=.\{10,\}' "$work/version" || fail "sumcheck.exe's version resource has no FileDescription"
wine "$version_info" "$(windows_path "$installer")" | tr -d '\r' > "$work/installer-version"
grep -qxF "ProductVersion=$version" "$work/installer-version" || fail "the installer's version: $(cat "$work/installer-version")"

# Unpacked into the copy it checks, as Windows copies (names ignoring
# case, so a name of the distribution would replace its file): the copy
# still passes.
cp -r "$source/distribution" "$work/dist"
wine cmd /c copy /y "$(windows_path "$unzipped")\\*" "$(windows_path "$work/dist")\\" > /dev/null
(cd "$work/dist" && SUMCHECK_EXIT_STATUS=verdict wine sumcheck.exe < /dev/null > "$work/run.txt") ||
  { cat "$work/run.txt"; fail "the program unpacked into the copy: the copy does not pass"; }
rm -rf "$work/dist"

# The exit status examples of SUMCHECK.TXT, as a user copies them: the
# indented lines after "In cmd (a batch file)" and after the "In
# PowerShell:" that follows it, E:\copy standing for the copy.
example() {
  awk -v start="$1" '
    index($0, start) == 1 { found = 1; next }
    found && /^  / { sub(/^  /, ""); print; taken = 1; next }
    found && taken { exit }' "$readme"
}
example "In cmd (a batch file)" > "$work/cmd-example"
grep -q '^if ' "$work/cmd-example" || fail "SUMCHECK.TXT's batch example: $(cat "$work/cmd-example")"
sed -n '/^In cmd (a batch file)/,$p' "$readme" > "$work/readme-after-cmd"
powershell_example=$(awk '
  index($0, "In PowerShell:") == 1 { found = 1; next }
  found && /^  / { sub(/^  /, ""); print; taken = 1; next }
  found && taken { exit }' "$work/readme-after-cmd")
[ "$powershell_example" = 'cd E:\copy
$env:SUMCHECK_EXIT_STATUS = "verdict"
cmd /c "sumcheck < NUL > check.txt"
if ($LASTEXITCODE -ne 0) { "The copy is not intact." }' ] ||
  fail "SUMCHECK.TXT's PowerShell example: $powershell_example"
powershell_run=$(sed -n 's/^cmd \/c "\(.*\)"$/\1/p' <<< "$powershell_example")
# Runs the batch example in a copy ($1: intact, damaged, or interrupted: the
# program's line replaced by a run that ends as an interrupted one does).
run_cmd_example() {
  local copy=$work/example-$1
  rm -rf "$copy"
  cp -r "$source/distribution" "$copy"
  cp "$unzipped/sumcheck.exe" "$copy/"
  if [ "$1" = damaged ]; then rm "$copy/INSTALL.TXT"; fi
  {
    echo '@echo off'
    sed "s|E:\\\\copy|$(windows_path "$copy" | sed 's/\\/\\\\/g')|" "$work/cmd-example" |
      if [ "$1" = interrupted ]; then sed 's/^sumcheck .*/cmd \/c exit -1073741510/'; else cat; fi
  } | sed 's/$/\r/' > "$work/example.bat"
  # The batch's own status is its last command's, which is not looked at.
  (cd "$work" && { wine cmd /c "$(windows_path "$work/example.bat")" < /dev/null || true; } | tr -d '\r')
}
for case in "intact:" "damaged:The copy is not intact." "interrupted:The copy is not intact."; do
  said=$(run_cmd_example "${case%%:*}")
  [ "$said" = "${case#*:}" ] || fail "SUMCHECK.TXT's batch example, ${case%%:*}, says: $said"
done
# PowerShell's `$LASTEXITCODE -ne 0` is the status itself, negative too:
# what the example's cmd line ends with.
for case in intact:0 damaged:1; do
  copy=$work/example-${case%%:*}
  status=0
  (cd "$copy" && SUMCHECK_EXIT_STATUS=verdict wine cmd /c "$powershell_run" < /dev/null) || status=$?
  [ "$status" = "${case#*:}" ] || fail "SUMCHECK.TXT's PowerShell run, ${case%%:*}: status $status"
done
cp -r "$source/distribution" "$work/dist"

## The installer

prefix_drive=$(dirname "$(readlink -f "$(wine --prefix)/dosdevices/c:")")/drive_c
# Waits until the uninstaller (which runs on from a copy of its own) has
# removed the folder $1 and the uninstall entry under $2.
wait_for_uninstall() {
  for _ in $(seq 100); do
    if [ ! -e "$1" ] && ! reg_key_exists "$2\\$uninstall_key"; then return 0; fi
    sleep 0.1
  done
  fail "the uninstaller left $(ls "$1" 2>/dev/null) $(reg_query "$2\\$uninstall_key")"
}
# True when the ;-list $1 has the entry $2.
has_entry() { tr ';' '\n' <<< "$1" | grep -qixF -- "$2"; }

# For all users (Wine's user is an administrator): the machine's PATH.
target='C:\sumcheck-package-test'
installed=$prefix_drive/sumcheck-package-test
machine_path_before=$(reg_value "$machine_env" Path)
wine "$installer" /S "/D=$target"
[ -f "$installed/sumcheck.exe" ] || fail "no sumcheck.exe in $installed"
(cd "$installed" && find . -type f | sed 's|^\./||' | sort) > "$work/installed-names"
[ "$(tr '\n' ' ' < "$work/installed-names")" = "LICENSE.txt SUMCHECK.TXT Uninstall.exe sumcheck.exe " ] ||
  fail "installed: $(cat "$work/installed-names")"
clear_of_manifest "$work/installed-names" "the install folder"
cmp -s "$installed/SUMCHECK.TXT" "$unzipped/SUMCHECK.TXT" || fail "the installed SUMCHECK.TXT is not the ZIP's"
machine_path=$(reg_value "$machine_env" Path)
[ "$machine_path" = "$machine_path_before;$target" ] || fail "the machine's PATH: $machine_path"
! has_entry "$(reg_value "$user_env" Path || true)" "$target" || fail "an install for all users on the user's PATH"
[ "$(reg_value "HKLM\\$uninstall_key" DisplayIcon)" = "$target\\sumcheck.exe" ] ||
  fail "DisplayIcon: $(reg_value "HKLM\\$uninstall_key" DisplayIcon)"
[ "$(reg_value "HKLM\\$uninstall_key" DisplayVersion)" = "$version" ] || fail "DisplayVersion"
# On PATH: a new command prompt in the copy runs it by its name.
(cd "$work/dist" && SUMCHECK_EXIT_STATUS=verdict wine cmd /c "sumcheck < NUL" > "$work/run.txt") ||
  { cat "$work/run.txt"; fail "sumcheck by its name in the copy"; }
grep -q $'^All files passed \r$' "$work/run.txt" || { cat "$work/run.txt"; fail "the installed program's verdict"; }
# Removed as Windows' list of programs removes it, silently.
quiet=$(reg_value "HKLM\\$uninstall_key" QuietUninstallString)
[ "$quiet" = "\"$target\\Uninstall.exe\" /S /AllUsers" ] || fail "QuietUninstallString: $quiet"
quiet_program=$(sed 's/^"\([^"]*\)".*/\1/' <<< "$quiet")
read -ra quiet_options <<< "$(sed 's/^"[^"]*"//' <<< "$quiet")"
wine "$quiet_program" "${quiet_options[@]}"
wait_for_uninstall "$installed" HKLM
[ "$(reg_value "$machine_env" Path)" = "$machine_path_before" ] ||
  fail "the machine's PATH after the uninstall: $(reg_value "$machine_env" Path)"
! reg_key_exists "HKLM\\$publisher_key" || fail "the uninstall left HKLM\\$publisher_key"
! reg_key_exists "HKCU\\$publisher_key" || fail "the uninstall left HKCU\\$publisher_key"

# The program's resources as Windows reads them: an icon (the uninstall
# entry's DisplayIcon is the program) and the application manifest.
wine "$version_info" --resources "$(windows_path "$unzipped/sumcheck.exe")" | tr -d '\r' > "$work/resources"
for line in "ICONS 1" "ICON 16x16 32" "ICON 32x32 32" "MANIFEST"; do
  grep -qxF -- "$line" "$work/resources" || fail "sumcheck.exe's resources lack $line: $(cat "$work/resources")"
done
for said in '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
  '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
  '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>'; do
  grep -qF -- "$said" "$work/resources" || fail "sumcheck.exe's manifest lacks $said: $(cat "$work/resources")"
done

# Installed again into another folder: the earlier install goes first, its
# files and its PATH entry with it, and the uninstall entry tells of the
# new one; installed again without /D=, into the folder of the one there
# is (the folder a GUI install offers).
other='C:\sumcheck-package-other'
other_installed=$prefix_drive/sumcheck-package-other
wine "$installer" /S "/D=$target"
status=0
wine "$installer" /S "/D=$other" || status=$?
[ "$status" = 0 ] || fail "a second install into another folder: status $status"
[ ! -e "$installed" ] || fail "a second install into another folder left the first: $(ls "$installed")"
[ -f "$other_installed/sumcheck.exe" ] || fail "no sumcheck.exe in $other_installed"
[ "$(reg_value "$machine_env" Path)" = "$machine_path_before;$other" ] ||
  fail "the machine's PATH after a second install elsewhere: $(reg_value "$machine_env" Path)"
[ "$(reg_value "HKLM\\$uninstall_key" InstallLocation)" = "$other" ] || fail "InstallLocation after a second install"
size=$(reg_value "HKLM\\$uninstall_key" EstimatedSize) || fail "no EstimatedSize"
bytes=$(find "$other_installed" -type f -printf '%s\n' | awk '{ n += $1 } END { print n }')
[ $((size)) -ge $((bytes / 1024)) ] && [ $((size)) -le $((bytes / 1024 + 4)) ] ||
  fail "EstimatedSize $size for $bytes bytes"
wine "$installer" /S
[ ! -e "$prefix_drive/Program Files/sumcheck" ] || fail "an install without /D= went elsewhere than the earlier one"
[ "$(reg_value "$machine_env" Path)" = "$machine_path_before;$other" ] ||
  fail "the machine's PATH after an install without /D=: $(reg_value "$machine_env" Path)"

# While sumcheck.exe runs (at its closing question, its input a FIFO held
# open here): an upgrade, an install into another folder and an uninstall
# each fail with status 2, and what is registered stays what is on disk.
mkfifo "$work/held-input"
exec {held}<> "$work/held-input"
(
  exec {held}>&-
  cd "$work/dist" && wine "$other_installed/sumcheck.exe" < "$work/held-input" > "$work/held-output" 2>&1
) &
runner=$!
for _ in $(seq 200); do
  grep -q "CHECK SUM PROGRAM COMPLETE" "$work/held-output" 2> /dev/null && break
  sleep 0.1
done
grep -q "CHECK SUM PROGRAM COMPLETE" "$work/held-output" || fail "the installed program never asked its question"
printf 'as the earlier version had it\r\n' >> "$other_installed/SUMCHECK.TXT"
cp "$other_installed/SUMCHECK.TXT" "$work/earlier-readme"
wine reg add "HKLM\\$uninstall_key" /v DisplayVersion /t REG_SZ /d 0.9 /f > /dev/null
held_case() {
  cmp -s "$other_installed/SUMCHECK.TXT" "$work/earlier-readme" || fail "$1 replaced SUMCHECK.TXT"
  [ -f "$other_installed/sumcheck.exe" ] || fail "$1 took sumcheck.exe away"
  [ "$(reg_value "HKLM\\$uninstall_key" DisplayVersion)" = 0.9 ] || fail "$1 registered another version"
  [ "$(reg_value "HKLM\\$uninstall_key" InstallLocation)" = "$other" ] || fail "$1 registered another folder"
  [ "$(reg_value "$machine_env" Path)" = "$machine_path_before;$other" ] ||
    fail "the machine's PATH after $1: $(reg_value "$machine_env" Path)"
}
status=0
wine "$installer" /S || status=$?
[ "$status" = 2 ] || fail "an upgrade while sumcheck.exe runs: status $status"
held_case "an upgrade while sumcheck.exe runs"
status=0
wine "$installer" /S "/D=$target" || status=$?
[ "$status" = 2 ] || fail "an install elsewhere while sumcheck.exe runs: status $status"
[ ! -e "$installed" ] || fail "an install elsewhere while sumcheck.exe runs installed: $(ls "$installed")"
held_case "an install elsewhere while sumcheck.exe runs"
# The uninstaller run where it is (_?=), so that its status is its own.
status=0
wine "$other_installed/Uninstall.exe" /S /AllUsers "_?=$other" || status=$?
[ "$status" = 2 ] || fail "an uninstall while sumcheck.exe runs: status $status"
held_case "an uninstall while sumcheck.exe runs"
# The program answered, it ends; then everything goes.
printf '\r\n' >&"$held"
exec {held}>&-
for _ in $(seq 200); do kill -0 "$runner" 2> /dev/null || break; sleep 0.1; done
! kill -0 "$runner" 2> /dev/null || fail "the installed program did not end"
wait "$runner" || true
runner=
wine "$other_installed/Uninstall.exe" /S
wait_for_uninstall "$other_installed" HKLM
[ "$(reg_value "$machine_env" Path)" = "$machine_path_before" ] ||
  fail "the machine's PATH after the last uninstall: $(reg_value "$machine_env" Path)"
# An earlier install whose folder was deleted by hand: its PATH entry goes
# all the same.
wine "$installer" /S "/D=$target"
rm -rf "$installed"
wine "$installer" /S "/D=$other"
[ "$(reg_value "$machine_env" Path)" = "$machine_path_before;$other" ] ||
  fail "the machine's PATH after an install beside a deleted one: $(reg_value "$machine_env" Path)"
wine "$other_installed/Uninstall.exe" /S
wait_for_uninstall "$other_installed" HKLM
[ "$(reg_value "$machine_env" Path)" = "$machine_path_before" ] ||
  fail "the machine's PATH after the uninstall beside a deleted one: $(reg_value "$machine_env" Path)"

# For the user alone: the user's PATH, beside what it held.
target='C:\sumcheck-package-user'
installed=$prefix_drive/sumcheck-package-user
user_path='C:\some tools;%USERPROFILE%\bin'
wine reg add "$user_env" /v Path /t REG_EXPAND_SZ /d "$user_path" /f > /dev/null
wine "$installer" /S /CurrentUser "/D=$target"
[ -f "$installed/sumcheck.exe" ] || fail "no sumcheck.exe in $installed"
[ "$(reg_value "$user_env" Path)" = "$user_path;$target" ] || fail "the user's PATH: $(reg_value "$user_env" Path)"
[ "$(reg_value "$machine_env" Path)" = "$machine_path_before" ] || fail "an install for the user on the machine's PATH"
[ "$(reg_value "HKCU\\$uninstall_key" DisplayIcon)" = "$target\\sumcheck.exe" ] || fail "the user's DisplayIcon"
! reg_key_exists "HKLM\\$uninstall_key" || fail "an install for the user in HKLM's programs"
(cd "$work/dist" && wine cmd /c "sumcheck --version" | tr -d '\r' > "$work/run.txt")
[ "$(cat "$work/run.txt")" = "sumcheck $version" ] || fail "sumcheck by its name: $(cat "$work/run.txt")"
# The uninstaller run by hand finds whose install it is.
wine "$installed/Uninstall.exe" /S
wait_for_uninstall "$installed" HKCU
[ "$(reg_value "$user_env" Path)" = "$user_path" ] || fail "the user's PATH after the uninstall: $(reg_value "$user_env" Path)"
! reg_key_exists "HKCU\\$publisher_key" || fail "the uninstall left HKCU\\$publisher_key"

# A PATH longer than the installer can hold whole stays as it was.
long_path=$(printf 'C:\\a folder of tools number %03d;' $(seq 40))C:\\last
wine reg add "$user_env" /v Path /t REG_EXPAND_SZ /d "$long_path" /f > /dev/null
wine "$installer" /S /CurrentUser "/D=$target"
[ -f "$installed/sumcheck.exe" ] || fail "no sumcheck.exe in $installed beside a long PATH"
[ "$(reg_value "$user_env" Path)" = "$long_path" ] || fail "a long PATH was changed: $(reg_value "$user_env" Path)"
wine "$installed/Uninstall.exe" /S
wait_for_uninstall "$installed" HKCU
[ "$(reg_value "$user_env" Path)" = "$long_path" ] || fail "a long PATH was changed by the uninstall"

echo "windows packages: ZIP and installer as they should be"
