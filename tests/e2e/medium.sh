# Sourced by the end-to-end walk and the demo. Inside the Wine prefix of the build: a machine
# with the version 7 client "installed" (its uninstall entry in the 32-bit registry view, a
# Kalorum.exe with a version 7 block, one old client file); in "$work/medium/kalor": the
# wizard with an update package beside it (ANSI settings, as on Windows).
# Needs: zemblo (Zemblo.exe), runner (cmake/wine-run.sh), work, source_dir.
# Defines: machine (re)installs the client with empty folders; medium, the client's folders.

build=$(cd "$(dirname "$zemblo")" && pwd)
while [ ! -f "$build/CMakeCache.txt" ] && [ "$build" != / ]; do build=$(dirname "$build"); done
export ZEMBLO_WINE_ROOT=$build
"$runner" winepath -w / >/dev/null 2>&1 || true  # makes the prefix when there is none
c=$build/wineprefix/drive_c
user=$c/users/${USER:-$(whoami)}
install="$c/Program Files (x86)/Tarvel/TarvelKalor 7"
client_common="$c/ProgramData/Tarvel/TarvelKalor 7/Client"
client_docs="$user/Documents/Тарвел-Калор"
client_settings="$user/AppData/Roaming/Tarvel/TarvelKalor 7/Client/Settings"
desktop=$user/Desktop
key=$(sed -n 's/.*Kalor7InstallerKey = "\(.*\)";/\1/p' "$source_dir/lib/Common/Common.Config.h")
uninstall="HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$key"

machine() {
  rm -rf "$c/ProgramData/Tarvel" "$client_docs" "$user/AppData/Roaming/Tarvel" "$install"
  rm -f "$desktop"/*.lnk
  mkdir -p "$install/Client" "$client_common/Data"
  cp "$build/tests/fixtures/versioned.exe" "$install/Client/Kalorum.exe"
  "$runner" reg add "$uninstall" /v InstallLocation /t REG_SZ /d "C:\\Program Files (x86)\\Tarvel\\TarvelKalor 7" /f /reg:32 >/dev/null 2>&1
  printf 'old base' >"$client_common/Data/base.tkd5"
}

medium=$work/medium/kalor
pkg_common=$medium/ZembloData/Client
pkg_user=$medium/ZembloData/Тарвел-Калор
rm -rf "$work/medium"
mkdir -p "$pkg_common/Data" "$pkg_common/Templates" "$pkg_user/Мои Калоры" "$pkg_user/Мои шаблоны/Сметные"
cp "$zemblo" "$medium/Zemblo.exe"
printf 'new base' >"$pkg_common/Data/base.tkd5"
printf 'itog' >"$pkg_common/Templates/Itog.xlt"
printf 'estimate' >"$pkg_user/Мои Калоры/Пример сметы.tkd"
printf 'Сметы Калор\r\n' | iconv -f UTF-8 -t CP1251 >"$pkg_user/Мои Калоры/linkname.txt"
printf 'template' >"$pkg_user/Мои шаблоны/Сметные/Локальная смета.xlt"
printf 'readme' >"$pkg_user/Прочтите.txt"
printf '[links]\r\n1=Мои Калоры\r\n[connections]\r\n1=Мои Калоры\r\n[CommonSettings.XML]\r\nExternalFileExts=.pdf; .xls\r\n' |
  iconv -f UTF-8 -t CP1251 >"$medium/settings.ini"
