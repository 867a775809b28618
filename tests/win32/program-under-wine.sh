#!/usr/bin/env bash
# program-under-wine.sh — the real Windows program (kavro-teleprompter.exe) under Wine, against
# kavro-server on loopback. Run by ctest (tests/win32) inside the Wine fixture; prints one PASS/FAIL
# line per check and exits non-zero on a failure.
#
#   program-under-wine.sh program EXE SERVER PORT OUT PROBE [DPI]
#       the window, its title and size, the login screen's QR code, signing in by confirming it, the
#       note list, the prompter window (frameless, on top, its place), capture exclusion requested on
#       its handle, the four hot keys held (PROBE, a second registrant, is refused all four); at DPI
#       (96 = 100 %, 144 = 150 %), sizes and places in device pixels
#   program-under-wine.sh installer MSI OLD_MSI REBUILT_MSI OUT
#       the MSI installs silently for the user (no elevation: into the user's profile), upgrades an
#       older one, a rebuilt package of the same version replaces it (one entry), names are
#       "Kavro提词器", the installed program starts, uninstall removes it
#   program-under-wine.sh update MSI NEW_MSI RELEASES SERVER PORT OUT
#       the installed program (MSI) finds the newer version published in RELEASES (scripts/release.sh:
#       latest.json and the signed ZIP holding NEW_MSI) on kavro-server, downloads and verifies it and
#       hands it to msiexec, which installs the newer version over it
#
# Environment (set by ctest): WINEPREFIX, DISPLAY, WINEDEBUG. OUT receives screenshots and logs.
set -u
mode=${1:?program|installer}
shift
wine=$(command -v wine || echo /usr/lib/wine/wine64)
failures=0
check() { # check CONDITION-STATUS TEXT
  if [ "$1" -eq 0 ]; then echo "PASS: $2"; else echo "FAIL: $2"; failures=$((failures + 1)); fi
}
info() { echo "info: $*"; }
json_string() { local v=${1//\\/\\\\}; v=${v//\"/\\\"}; printf '"%s"' "$v"; }
dpi=96
px() { echo $(( $1 * dpi / 96 )); } # logical pixels -> device pixels at $dpi

# Waits up to $1 seconds for a visible X window named exactly "Kavro提词器" other than the ones in
# $2 (space-separated ids); prints its id.
wait_window() {
  local deadline=$((SECONDS + $1)) id
  while [ $SECONDS -lt $deadline ]; do
    for id in $(xdotool search --onlyvisible --name '^Kavro提词器$' 2>/dev/null); do
      case " ${2:-} " in *" $id "*) ;; *) echo "$id"; return 0 ;; esac
    done
    sleep 0.5
  done
  return 1
}

geometry() { # id -> "X Y W H"
  xdotool getwindowgeometry --shell "$1" | awk -F= '{v[$1]=$2} END {print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]}'
}

# Settings and logs of earlier runs are removed: the program starts signed out.
forget_user_data() {
  rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/com.kavro.teleprompter \
         "$WINEPREFIX"/drive_c/users/*/AppData/Local/com.kavro.teleprompter
}

stop_process() {
  [ -n "${1:-}" ] && kill "$1" 2>/dev/null
  for _ in $(seq 1 20); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.25; done
  kill -9 "$1" 2>/dev/null
}

# Starts EXE under Wine with fresh user data, checks the main window and signs in through its QR code
# (OUT gets the screenshots, BASE is the server's address). Sets signed_in_window and signed_in_pid;
# status 1 when no window appeared.
signed_in_window="" signed_in_pid=""
start_and_sign_in() {
  local exe=$1 out=$2 base=$3
  forget_user_data
  local started=$SECONDS
  # Wine's own trace of the window functions it only stubs (SetWindowDisplayAffinity among them).
  WINEDEBUG=-all,fixme+win setsid "$wine" "$exe" </dev/null >"$out/program.out" 2>"$out/program.err" &
  signed_in_pid=$!
  local main
  main=$(wait_window 90)
  check $? "the main window titled \"Kavro提词器\" appears ($((SECONDS - started)) s after start)"
  if [ -z "$main" ]; then
    stop_process "$signed_in_pid"; return 1
  fi
  signed_in_window=$main
  read -r x y w h <<<"$(geometry "$main")"
  info "main window at $x,$y size ${w}x$h"
  [ "$w" = "$(px 960)" ] && [ "$h" = "$(px 640)" ]
  check $? "the main window is 960 x 640 logical pixels ($(px 960) x $(px 640) at $dpi dpi)"

  # The login screen: its QR code decodes to the server's confirm address.
  local url="" shot="$out/wine-login.png"
  for _ in $(seq 1 60); do
    import -window "$main" "$shot" 2>/dev/null
    url=$(zbarimg -q --raw "$shot" 2>/dev/null | head -n1)
    [ -n "$url" ] && break
    sleep 0.5
  done
  info "QR code: $url"
  case $url in "$base/weixin/confirm?ticket="*) true ;; *) false ;; esac
  check $? "the login screen's QR code decodes to the server's confirm address"

  # Confirming the ticket signs the program in; the guard lets the main layout through and the list loads.
  curl -s -d "ticket=${url##*ticket=}&name=wine" "$base/weixin/confirm" >/dev/null
  local signed=1 listed=1
  for _ in $(seq 1 60); do
    grep -q "weixin_query_mp_stat -> 0" "$out/server.log" && signed=0
    [ $signed -eq 0 ] && grep -q "list_content -> 0" "$out/server.log" && listed=0 && break
    sleep 0.5
  done
  check $signed "confirming the QR code signs the program in (weixin_query_mp_stat answered 0)"
  check $listed "the note list loads (list_content answered 0)"
  sleep 2
  import -window "$main" "$out/wine-main.png" 2>/dev/null
  return 0
}

program() {
  local exe=${1:?EXE} server=${2:?SERVER} port=${3:?PORT} out=${4:?OUT} probe=${5:?PROBE}
  dpi=${6:-96}
  mkdir -p "$out"
  # The prefix's scale, read by each Wine process when it starts; back to 100 % at the end.
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  check $? "the prefix runs at $dpi dpi ($(( dpi * 100 / 96 )) %)"
  local base="http://127.0.0.1:$port" api="http://127.0.0.1:$port/api/razedo/v1"

  "$server" --listen "127.0.0.1:$port" --db "$out/server.sqlite3" >"$out/server.log" 2>&1 &
  local server_pid=$!
  for _ in $(seq 1 50); do grep -q "listening on" "$out/server.log" && break; sleep 0.1; done
  grep -q "listening on" "$out/server.log"
  check $? "kavro-server listens on $base"

  # Notes of the user "wine", written through the same QR login the program will use.
  local ticket token
  ticket=$(curl -s -X POST -d '{}' "$api/weixin_show_mp_qrcode" | grep -o '"token":"[0-9a-f]*"' | cut -d'"' -f4)
  curl -s -d "ticket=$ticket&name=wine" "$base/weixin/confirm" >/dev/null
  token=$(curl -s -X POST -d "{\"token\":\"$ticket\"}" "$api/weixin_query_mp_stat" | grep -o '"token":"[0-9a-f]*"' | cut -d'"' -f4)
  local title added=0
  for title in 开场白 第二段讲稿 Wine测试笔记; do
    # Three layers: the document, the note body holding it as text, the request holding that as text.
    local doc='{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"'"$title"'：大家好，欢迎收看本期节目。"}]}]}'
    local note='{"title":'"$(json_string "$title")"',"content":'"$(json_string "$doc")"'}'
    curl -s -X POST -H "Authorization: Bearer $token" -d '{"content":'"$(json_string "$note")"'}' "$api/add_content" \
      | grep -q '"code":0' && added=$((added + 1))
  done
  [ "$added" -eq 3 ]
  check $? "three notes stored for the user the program will sign in as"

  start_and_sign_in "$exe" "$out" "$base" "$server_pid" || { stop_process "$server_pid"; return; }
  local main=$signed_in_window program_pid=$signed_in_pid

  # The prompter window: the first note (the newest, at y 46 of the list) is opened from its context
  # menu ("打开", the first entry).
  xdotool mousemove --window "$main" "$(px 150)" "$(px 46)" click 1 2>/dev/null
  sleep 1
  xdotool mousemove --window "$main" "$(px 150)" "$(px 46)" click 3 2>/dev/null
  sleep 1
  import -window root "$out/wine-context-menu.png" 2>/dev/null
  xdotool key Down Return 2>/dev/null
  local prompter
  prompter=$(wait_window 20 "$main")
  check $? "the prompter window opens from the note list"
  if [ -n "$prompter" ]; then
    sleep 2
    read -r x y w h <<<"$(geometry "$prompter")"
    info "prompter window at $x,$y size ${w}x$h"
    if [ "$dpi" = 96 ]; then
      [ "$x" = 1100 ] && [ "$y" = 20 ] && [ "$w" = 800 ] && [ "$h" = 600 ]
      check $? "the prompter window is at 1100,20, 800 x 600"
    else
      # Its place depends on the screen's size in logical pixels; its size scales.
      [ "$w" = "$(px 800)" ] && [ "$h" = "$(px 600)" ]
      check $? "the prompter window is 800 x 600 logical pixels ($(px 800) x $(px 600) at $dpi dpi)"
    fi
    xprop -id "$prompter" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE
    check $? "the prompter window is on top (_NET_WM_STATE_ABOVE)"
    # Frameless: Wine asks for no decorations (_MOTIF_WM_HINTS decorations 0) for a WS_POPUP window.
    # _MOTIF_WM_HINTS = flags, functions, decorations, ...: the third field is the decorations.
    [ "$(xprop -id "$prompter" _MOTIF_WM_HINTS | sed 's/.*= //' | cut -d, -f3 | tr -d ' ')" = 0x0 ]
    check $? "the prompter window is frameless (_MOTIF_WM_HINTS: no decorations)"
    import -window root "$out/wine-prompter.png" 2>/dev/null

    # The program's diagnostic log (its "kavro.*" messages) names the handle and what the system said.
    local handle="" line="" log
    for _ in $(seq 1 20); do
      for log in "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/com.kavro.teleprompter/diagnostic.log; do
        [ -f "$log" ] && line=$(grep -m1 "capture exclusion requested for window" "$log")
      done
      [ -n "$line" ] && break
      sleep 0.5
    done
    info "diagnostic log: $line"
    handle=$(grep -o "window 0x[0-9a-f]*" <<<"$line" | cut -d' ' -f2)
    [ -n "$handle" ] && [ "$handle" != 0x0 ]
    check $? "the diagnostic log shows capture exclusion requested on the prompter window's handle"
    # Wine's stub reports the call with the same handle and WDA_EXCLUDEFROMCAPTURE (0x11 = 17). Wine
    # prints the handle zero-padded in upper case, the program in lower case.
    local stub
    stub=$(grep -m1 "SetWindowDisplayAffinity" "$out/program.err")
    info "Wine: $stub"
    [ -n "$handle" ] && grep -qi "SetWindowDisplayAffinity (0*${handle#0x}, 17)" <<<"$stub"
    check $? "SetWindowDisplayAffinity was called with that handle and WDA_EXCLUDEFROMCAPTURE"
    grep -q "SetWindowDisplayAffinity refused" <<<"$line" && kill -0 "$program_pid" 2>/dev/null
    check $? "Wine refuses the display affinity and the program carries on"
    # The affinity is read back (Wine's GetWindowDisplayAffinity stub answers WDA_NONE), so the program
    # knows the window is not hidden and says so in the prompter window.
    grep -q "read back 0x0.*: NOT hidden from capture" <<<"$line"
    check $? "the read-back shows the window is not hidden from capture (Wine: WDA_NONE)"
    grep -qi "GetWindowDisplayAffinity (0*${handle#0x}," "$out/program.err"
    check $? "GetWindowDisplayAffinity was called on the same handle"
    # Unlayered when the affinity is asked for: a layered window is refused on Windows.
    [ -n "$line" ] && ! grep -q "the window is layered" <<<"$line"
    check $? "the prompter window is not layered when its exclusion is asked for"

    local probe_out=""
    for _ in $(seq 1 20); do
      probe_out=$("$wine" "$probe" probe 2>/dev/null | tr -d '\r')
      [ "$(grep -c refused <<<"$probe_out")" -eq 4 ] && break
      sleep 0.5
    done
    info "second registrant: $(tr '\n' ';' <<<"$probe_out")"
    [ "$(grep -c "refused 1409" <<<"$probe_out")" -eq 4 ]
    check $? "the program holds its four hot keys: a second registrant is refused each with 1409"
    grep -q "^ctrl + space refused 1409" <<<"$probe_out"
    check $? "Ctrl+Space is refused to a second registrant"
  fi
  stop_process "$program_pid"
  stop_process "$server_pid"
  probe_out=$("$wine" "$probe" probe 2>/dev/null | tr -d '\r')
  [ "$(grep -c " registered" <<<"$probe_out")" -eq 4 ]
  check $? "once the program has ended, all four combinations register again"
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
}

product_code() { msiinfo export "$1" Property | awk -F'\t' '$1 == "ProductCode" {print $2}' | tr -d '\r'; }

# A per-user product's uninstall entry is under HKCU on Windows; Wine's msi writes it under HKLM.
# Either counts.
uninstall_keys=('HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'
                'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall')
installed() { # product code -> status 0 when its uninstall entry exists
  local key
  for key in "${uninstall_keys[@]}"; do
    "$wine" reg query "$key\\$1" >/dev/null 2>&1 && return 0
  done
  return 1
}

# The uninstall entries' display names, one a line, as UTF-8 (reg query prints "?" for Chinese on a
# console without it; regedit's export is UTF-16).
display_names() {
  local key export
  export=$(mktemp)
  for key in "${uninstall_keys[@]}"; do
    key=${key/HKCU/HKEY_CURRENT_USER}
    key=${key/HKLM/HKEY_LOCAL_MACHINE}
    "$wine" regedit /E "$(winepath -w "$export")" "$key" >/dev/null 2>&1 &&
      iconv -f UTF-16 -t UTF-8 "$export" | tr -d '\r' | sed -n 's/^"DisplayName"="\(.*\)"$/\1/p'
  done
  rm -f "$export"
}

set_dpi() { "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }

# The per-user install folder and Start-menu shortcut (the user's own profile: no elevation needed).
user_folder() { echo "$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Local)/Programs/Kavro提词器"; }
user_shortcut() { echo "$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs)/Kavro提词器.lnk"; }

installer() {
  local msi=${1:?MSI} old=${2:?OLD_MSI} rebuilt=${3:?REBUILT_MSI} out=${4:?OUT}
  mkdir -p "$out"
  set_dpi 96
  local folder shortcut
  folder=$(user_folder)
  shortcut=$(user_shortcut)
  local new_code old_code rebuilt_code
  new_code=$(product_code "$msi")
  old_code=$(product_code "$old")
  rebuilt_code=$(product_code "$rebuilt")
  info "product codes: new $new_code, old $old_code, rebuilt $rebuilt_code"

  # Per user: no ALLUSERS, and the summary's word count says elevated rights are not needed (bit 8).
  ! msiinfo export "$msi" Property | grep -q "^ALLUSERS"
  check $? "the MSI installs per user (no ALLUSERS property)"
  local words
  words=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
  [ -n "$words" ] && [ $(( words & 8 )) -eq 8 ]
  check $? "the MSI asks for no administrator rights (word count $words has bit 8)"
  [ "$(msiinfo export "$msi" File | awk -F'\t' '$1 == "KavroExe" {print $5}' | tr -d '\r')" != "" ]
  check $? "the program has its version in the MSI's File table"

  local started=$SECONDS
  "$wine" msiexec /i "$(winepath -w "$old")" /passive >/dev/null 2>&1
  check $? "the older MSI installs silently ($((SECONDS - started)) s)"
  installed "$old_code"
  check $? "the older version has its uninstall entry"

  started=$SECONDS
  "$wine" msiexec /i "$(winepath -w "$msi")" /passive >/dev/null 2>&1
  check $? "the MSI installs silently over it ($((SECONDS - started)) s)"
  [ -f "$folder/kavro-teleprompter.exe" ]
  check $? "the program is installed in the user's profile (AppData\\Local\\Programs\\Kavro提词器)"
  [ -f "$shortcut" ]
  check $? "the Start-menu shortcut \"Kavro提词器\" exists"
  installed "$new_code"
  check $? "the new version has its uninstall entry"
  ! installed "$old_code"
  check $? "the older version was upgraded away (its uninstall entry is gone)"

  # The same version packaged again: it replaces the installed one, one entry remains.
  started=$SECONDS
  "$wine" msiexec /i "$(winepath -w "$rebuilt")" /passive >/dev/null 2>&1
  check $? "the same version, packaged again, installs silently ($((SECONDS - started)) s)"
  installed "$rebuilt_code" && ! installed "$new_code"
  check $? "the rebuilt package replaced the installed one"
  local names
  names=$(display_names | grep -c "Kavro")
  info "uninstall entries named Kavro…: $names ($(display_names | grep Kavro | tr '\n' ';'))"
  [ "$names" -eq 1 ] && [ "$(display_names | grep Kavro)" = "Kavro提词器" ]
  check $? "one uninstall entry, named \"Kavro提词器\""

  # A package older than the installed version refuses to replace it (/qn: the refusal's message box
  # would wait for a click).
  "$wine" msiexec /i "$(winepath -w "$old")" /qn >/dev/null 2>&1
  [ $? -ne 0 ] && installed "$rebuilt_code" && ! installed "$old_code"
  check $? "an older package refuses to replace the installed version"

  forget_user_data
  setsid "$wine" "$folder/kavro-teleprompter.exe" </dev/null >"$out/installed.out" 2>"$out/installed.err" &
  local pid=$!
  local window
  window=$(wait_window 90)
  check $? "the installed program starts and shows its window"
  [ -n "$window" ] && import -window "$window" "$out/wine-installed.png" 2>/dev/null
  stop_process "$pid"

  started=$SECONDS
  "$wine" msiexec /x "$rebuilt_code" /passive >/dev/null 2>&1
  check $? "uninstalling succeeds ($((SECONDS - started)) s)"
  [ ! -e "$folder/kavro-teleprompter.exe" ] && [ ! -e "$shortcut" ]
  check $? "uninstalling removes the program and the shortcut"
  ! installed "$rebuilt_code"
  check $? "uninstalling removes the uninstall entry"
}

display_version() { # product code -> DisplayVersion of its uninstall entry
  local key
  for key in "${uninstall_keys[@]}"; do
    "$wine" reg query "$key\\$1" /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '$1 == "DisplayVersion" {print $3}'
  done | head -n1
}

update() {
  local msi=${1:?MSI} new_msi=${2:?NEW_MSI} releases=${3:?RELEASES} server=${4:?SERVER} port=${5:?PORT} out=${6:?OUT}
  mkdir -p "$out"
  local base="http://127.0.0.1:$port"
  set_dpi 96
  local folder
  folder=$(user_folder)
  local code new_code new_version
  code=$(product_code "$msi")
  new_code=$(product_code "$new_msi")
  new_version=$(msiinfo export "$new_msi" Property | awk -F'\t' '$1 == "ProductVersion" {print $2}' | tr -d '\r')
  info "installed product $code, published product $new_code version $new_version"
  grep -q "\"version\":\"$new_version\"" "$releases/latest.json"
  check $? "the release folder publishes version $new_version (latest.json)"

  "$server" --listen "127.0.0.1:$port" --db "$out/server.sqlite3" --releases "$releases" >"$out/server.log" 2>&1 &
  local server_pid=$!
  for _ in $(seq 1 50); do grep -q "listening on" "$out/server.log" && break; sleep 0.1; done
  curl -sf "$base/teleprompter/latest.json" >/dev/null
  check $? "kavro-server serves the manifest at $base/teleprompter/latest.json"

  # Installers extracted by earlier runs are removed, so that the check below sees this run's.
  find "$WINEPREFIX/drive_c/users" -path "*Temp/*/$(basename "$new_msi")" -delete 2>/dev/null
  "$wine" msiexec /i "$(winepath -w "$msi")" /passive >/dev/null 2>&1
  installed "$code"
  check $? "the current version is installed (the program that will update itself)"

  # Wine ships powershell.exe as a stub that only logs its arguments and does nothing: the program would
  # hand the installer to it and nothing would be installed. Windows without PowerShell is what this
  # test is about (the direct msiexec path), so the stub is moved aside in this test's own prefix.
  local system32="$WINEPREFIX/drive_c/windows/system32/WindowsPowerShell/v1.0"
  [ -f "$system32/powershell.exe" ] && mv "$system32/powershell.exe" "$system32/powershell.exe.stub"
  [ ! -e "$system32/powershell.exe" ]
  check $? "no powershell.exe in the prefix (the program must start msiexec itself)"

  start_and_sign_in "$folder/kavro-teleprompter.exe" "$out" "$base" || {
    stop_process "$server_pid"; [ -f "$system32/powershell.exe.stub" ] && mv "$system32/powershell.exe.stub" "$system32/powershell.exe"; return; }
  local main=$signed_in_window program_pid=$signed_in_pid

  # Settings (the gear at the bottom of the sidebar) -> "关于" -> "检查更新", which becomes "安装更新" when
  # an update was found. Places in the 960 x 640 main window, read off its screenshots under Wine.
  local gear="24 608" about="70 212" button="852 127"
  xdotool mousemove --window "$main" $gear click 1 2>/dev/null
  sleep 2
  import -window root "$out/wine-settings.png" 2>/dev/null
  xdotool mousemove --window "$main" $about click 1 2>/dev/null
  sleep 2
  import -window root "$out/wine-about.png" 2>/dev/null
  xdotool mousemove --window "$main" $button click 1 2>/dev/null
  # The server logs no GET of its release files: the About page's answer is seen on the screenshot and
  # proven by what follows (nothing installs without the check's kept update).
  sleep 4
  import -window root "$out/wine-update-found.png" 2>/dev/null
  xdotool mousemove --window "$main" $button click 1 2>/dev/null

  # The program downloads, verifies, hands the MSI to msiexec and ends; msiexec installs the newer version.
  local ended=1
  for _ in $(seq 1 120); do
    kill -0 "$program_pid" 2>/dev/null || { ended=0; break; }
    sleep 0.5
  done
  check $ended "the program ends after handing the installer over"
  local upgraded=1
  for _ in $(seq 1 180); do
    installed "$new_code" && ! installed "$code" && upgraded=0 && break
    sleep 0.5
  done
  check $upgraded "msiexec installed the newer version over the installed one (its uninstall entry gone)"
  [ "$(display_version "$new_code")" = "$new_version" ]
  check $? "the installed version is $new_version"
  [ -f "$folder/kavro-teleprompter.exe" ]
  check $? "the program is in the user's install folder after the update"
  # The extracted MSI stays in the temporary folder (nothing removes it), from the verified archive.
  find "$WINEPREFIX/drive_c/users" -path "*Temp/*/$(basename "$new_msi")" | grep -q .
  check $? "the MSI was extracted into a new folder of the temporary folder"

  stop_process "$program_pid"
  "$wine" msiexec /x "$new_code" /passive >/dev/null 2>&1
  [ -f "$system32/powershell.exe.stub" ] && mv "$system32/powershell.exe.stub" "$system32/powershell.exe"
  stop_process "$server_pid"
}

case $mode in
  program) program "$@" ;;
  installer) installer "$@" ;;
  update) update "$@" ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
echo "$failures failure(s)"
[ $failures -eq 0 ]
