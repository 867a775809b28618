#!/usr/bin/env bash
# package-windows.sh EXE — packages a built kavro-teleprompter.exe twice, into dist/:
#   kavro-teleprompter-<version>-windows-x64.zip  portable (the program and the font licence)
#   kavro-teleprompter-<version>-windows-x64.msi  per-user installer (wixl, resources/windows/*.wxs)
# The version is the project's (top-level CMakeLists.txt). Called by scripts/build-windows.sh.
# With KAVRO_SIGN_PKCS12 set (scripts/sign-windows.sh says what else it reads), the program is signed
# before it goes into either package, and the MSI after it is made.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "${1:?path of kavro-teleprompter.exe}")
version=${KAVRO_VERSION:-$(sed -n 's/^project(kavro-teleprompter VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")}
dist=${KAVRO_DIST:-$root/dist}
name=kavro-teleprompter-$version-windows-x64
build=$(dirname "$exe")
icon="$build/icons/icon.ico"
display_name="Kavro提词器"
[ -f "$icon" ] || { echo "package-windows: $icon is missing (build the program first)" >&2; exit 1; }
command -v wixl >/dev/null || { echo "package-windows: wixl is missing (apt-get install wixl)" >&2; exit 1; }
command -v msibuild >/dev/null || { echo "package-windows: msibuild is missing (apt-get install msitools)" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$dist" "$stage/$name"
# Symbols stay in the build folder; the packages carry the stripped program.
x86_64-w64-mingw32-strip -o "$stage/$name/kavro-teleprompter.exe" "$exe"
cp "$root/resources/fonts/LICENSE-Apache-2.0.txt" "$stage/$name/LICENSE-Roboto-Apache-2.0.txt"
if [ -n "${KAVRO_SIGN_PKCS12:-}" ]; then
  "$root/scripts/sign-windows.sh" "$stage/$name/kavro-teleprompter.exe" >/dev/null
fi

rm -f "$dist/$name.zip"
(cd "$stage" && zip -q -r -X "$dist/$name.zip" "$name")

# wixl resolves the files it packs relative to the working folder only (absolute names fail).
msi="$stage/$name.msi"
cp "$icon" "$stage/$name/icon.ico"
(cd "$stage/$name" && wixl -a x64 -D Version="$version" -D Exe=kavro-teleprompter.exe -D Icon=icon.ico \
     -D Licence=LICENSE-Roboto-Apache-2.0.txt -o "$msi" "$root/resources/windows/kavro-teleprompter.wxs")
# What wixl 0.101 cannot write itself, set through msitools' SQL:
# - wixl leaves the database's code page unset and crashes on a table string that begins with Latin
#   letters and goes on in Chinese: the code page becomes 936 first, then the product, folder and
#   shortcut names become "Kavro提词器" (the .wxs holds ASCII stand-ins);
# - the program's version in the File table (Windows Installer compares it when replacing the file);
# - IncludeMaximum of the upgrade range (a rebuilt package of the same version replaces the installed
#   one instead of installing beside it) and the message of the newer-version condition.
mkdir -p "$stage/idt"
printf '\r\n\r\n936\t_ForceCodepage\r\n' >"$stage/idt/_ForceCodepage.idt"
(cd "$stage/idt" && msibuild "$msi" -i _ForceCodepage.idt)
file_version=$version
while [ "$(tr -cd . <<<"$file_version" | wc -c)" -lt 3 ]; do file_version=$file_version.0; done
upgrade_code=$(msiinfo export "$msi" Property | awk -F'\t' '$1 == "UpgradeCode" {print toupper($2)}' | tr -d '\r')
for query in \
  "UPDATE Property SET Value='$display_name' WHERE Property='ProductName'" \
  "UPDATE Directory SET DefaultDir='$display_name' WHERE Directory='INSTALLDIR'" \
  "UPDATE Shortcut SET Name='$display_name' WHERE Shortcut='KavroShortcut'" \
  "UPDATE File SET Version='$file_version' WHERE File='KavroExe'" \
  "DELETE FROM Upgrade WHERE ActionProperty='OLDERVERSIONBEINGUPGRADED'" \
  "INSERT INTO Upgrade (UpgradeCode, VersionMin, VersionMax, Attributes, ActionProperty) VALUES ('$upgrade_code', '0.0.0', '$version', 768, 'OLDERVERSIONBEINGUPGRADED')" \
  "UPDATE LaunchCondition SET Description='已安装较新的版本。' WHERE Condition='NOT NEWERVERSIONDETECTED'"; do
  msibuild "$msi" -q "$query" || { echo "package-windows: msibuild failed: $query" >&2; exit 1; }
done
[ "$(msiinfo export "$msi" Property | awk -F'\t' '$1 == "ProductName" {print $2}' | tr -d '\r')" = "$display_name" ] ||
  { echo "package-windows: the MSI's product name did not take" >&2; exit 1; }
if [ -n "${KAVRO_SIGN_PKCS12:-}" ]; then
  "$root/scripts/sign-windows.sh" "$msi" >/dev/null
fi
rm -f "$dist/$name.msi"
mv "$msi" "$dist/$name.msi"
echo "package-windows: $dist/$name.zip ($(du -h "$dist/$name.zip" | cut -f1)), $dist/$name.msi ($(du -h "$dist/$name.msi" | cut -f1))"
