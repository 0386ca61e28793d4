#!/usr/bin/env bash
# End-to-end: the real Zemblo.exe under Wine and Xvfb, driven by WizardDriver.exe, on an
# update medium beside an installed client (both inside the Wine prefix of the build).
# Usage: wizard-e2e.sh <Zemblo.exe> <WizardDriver.exe> <wine runner> <work folder> <Runvel.exe>
set -uo pipefail
zemblo=$1 driver=$2 runner=$3 work=$4 runvel=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work" && mkdir -p "$work/shots"
export WINEDEBUG=-all

# One X server for the whole run, unless there is a display already.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
fi

failures=0
# One driver command; its console writes CR LF. A query or click whose driver could not start
# or find the window yet (a new Wine prefix is slow) is tried again: neither has acted then.
drive() {
  local out rc
  for _ in 1 2 3 4 5 6; do
    out=$("$runner" "$driver" "$@" 2>/dev/null)
    rc=$?
    case "$1" in query | click | tick | screenshot) [ $rc -eq 0 ] && break; sleep 1 ;; *) break ;; esac
  done
  out=${out//$'\r'/}
  out=${out%"${out##*[!$'\n']}"}  # no trailing empty lines
  [ -z "$out" ] || printf '%s\n' "$out"
  return $rc
}
expect() {  # expect <what> <actual> <wanted>
  if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: got [$2], wanted [$3]"; failures=$((failures + 1)); fi
}
contains() {  # contains <what> <text> <line>
  if grep -qxF -- "$3" <<<"$2"; then echo "ok: $1"; else echo "FAILED: $1: no line [$3] in [$2]"; failures=$((failures + 1)); fi
}
until_text() {  # until_text <question> <wanted>: waits up to 2 minutes for the answer
  for _ in $(seq 240); do [ "$(drive query "$1")" == "$2" ] && return 0; sleep 0.5; done
  return 1
}
query_is() {  # query_is <what> <question> <wanted>: waits for the answer, then reports the last one
  local got
  for _ in $(seq 120); do got=$(drive query "$2"); [ "$got" == "$3" ] && break; sleep 0.5; done
  expect "$1" "$got" "$3"
}
until_line() {  # until_line <question> <line>: waits up to a minute for a line of the answer
  for _ in $(seq 120); do grep -qxF -- "$2" <<<"$(drive query "$1")" && return 0; sleep 0.5; done
  return 1
}
index_of() {  # index_of <tree text> <node text>: the node's index (its line, from 0)
  grep -n -E "^ *(\[.\]|\(-\)) $2\$" <<<"$1" | head -n 1 | cut -d: -f1 | awk '{print $1 - 1}'
}
winpath() { "$runner" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
shot() { drive screenshot "$(winpath "$work/shots/$1")"; }

# The machine with the client installed, and the update medium.
source "$source_dir/tests/e2e/medium.sh"
# Whatever happens, no client stays installed in the prefix the other test programs share.
trap '"$runner" reg delete "$uninstall" /f /reg:32 >/dev/null 2>&1; [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null' EXIT
machine
# The client's data sources before the update: one of a class the wizard does not know, and
# values and content it does not know; the update must keep them all.
mkdir -p "$client_settings"
printf '%s\r\n' '<?xml version="1.0" encoding="windows-1251"?>' \
  '<Options Version="1.0" Edition="Сетевая"><Connections><Connection_1 ClassID="TK.Sql" Caption="База" Server="db"><Pool Size="4"/></Connection_1><Connection_2 ClassID="TK.Files" Address="C:\Старое" Caption="Старое" Color="Red"/></Connections><Recent><File Name="a.tkd"/></Recent></Options>' |
  iconv -f UTF-8 -t CP1251 >"$client_settings/Connections.xml"

start() { "$runner" "$medium/Zemblo.exe" >/dev/null 2>&1 & zpid=$!; drive wait 180 || { echo "FAILED: no window"; failures=$((failures + 1)); }; }
ended() {  # ended <what> [code]: the wizard's process has ended with that exit code (0)
  drive gone 120 >/dev/null; wait "$zpid"; expect "$1" "$?" "${2:-0}"
}
copied() { until_text text:lblStatus "Копирование завершено. Для продолжения нажмите \"Далее>\"" || { echo "FAILED: the copy did not end"; failures=$((failures + 1)); }; }

echo "== the welcome page"
start
query_is "caption of Next" text:lblNext "Далее >"
query_is "caption of Cancel" text:lblCancel "Отмена"
query_is "title" text:Label2 "Экспресс обновление программного комплекса ТАРВЕЛ - Калор 7"
expect "welcome text" "$(drive query text:memInfo | sed -n 2p)" "Данное приложение выполнит обновление файлов программного комплекса ТАРВЕЛ "
query_is "hidden final text" visible:lblFinish 0
shot 1-welcome.png

echo "== the update, page by page"
drive click Next
copied
log=$(drive query text:memStatus)
contains "old file saved" "$log" 'Файл "Data\base.tkd5" сохранен в бэкапе.'
contains "old file updated" "$log" 'Файл "Data\base.tkd5" обновлен.'
contains "new file added" "$log" 'Файл "Мои Калоры\Пример сметы.tkd" добавлен.'
contains "summary" "$log" "Количество обновленных файлов: 10"
query_is "welcome text hidden" visible:memInfo 0
expect "client file replaced" "$(cat "$client_common/Data/base.tkd5")" "new base"
expect "backup of the old file" "$(cat "$client_common"/ExpressBackup/*/Data/base.tkd5)" "old base"
expect "user part copied" "$(cat "$client_docs/Мои шаблоны/Сметные/Локальная смета.xlt")" "template"
expect "extensions merged" "$(grep -o 'ExternalFileExts="[^"]*"' "$client_settings/CommonSetting.XML")" 'ExternalFileExts=".pdf;.xls"'
shot 2-copy.png
drive click Cancel
expect "cancel question" "$(drive answer No)" "Завершение программы|Отменить процесс экспресс обновления?"
drive click lblNext
query_is "shortcut caption shown" visible:lblShortCuts 1
query_is "tree shown" visible:tvShortCuts 1
tree=$(drive query text:tvShortCuts)
contains "preset checked" "$tree" "[x] Мои Калоры"
expect "every node has a check box" "$(grep -c '(-)' <<<"$tree")" 0
templates=$(index_of "$tree" "Мои шаблоны")
readme=$(index_of "$tree" "Прочтите.txt")
query_is "a folder the user expanded" "expand:tvShortCuts:$templates" 1
drive tick "$templates"
drive tick "$readme"
until_line text:tvShortCuts "[x] Прочтите.txt" || echo "(the ticks did not show)"
tree=$(drive query text:tvShortCuts)
contains "a folder ticked by its box" "$tree" "[x] Мои шаблоны"
contains "a file ticked by its box" "$tree" "[x] Прочтите.txt"
query_is "ticking keeps the folder expanded" "expanded:tvShortCuts:$templates" 1
shot 3-shortcuts.png
drive click Next
query_is "connections caption" text:lblShortCuts "Выберите папки которые необходимо подключить к Тарвел Калоре:"
tree=$(drive query text:tvShortCuts)
contains "preset folder checked" "$tree" "[x] Мои Калоры"
contains "files left the tree" "$(grep -c 'Прочтите' <<<"$tree")" 0
expect "web storage node last" "$(tail -n 1 <<<"$tree")" "[ ] kalordocs.tarvelkalor.ru"
expect "shortcuts on the desktop" "$(ls "$desktop"/*.lnk 2>/dev/null | xargs -r -n1 -d '\n' basename | sort | paste -sd '|')" \
  "$(printf '%s\n' "Мои шаблоны.lnk" "Прочтите.txt.lnk" "Сметы Калор.lnk" | sort | paste -sd '|')"
if command -v lnkinfo >/dev/null; then
  contains "shortcut target" "$(lnkinfo -c windows-1251 "$desktop/Сметы Калор.lnk" 2>/dev/null | sed -n 's/^[[:space:]]*Local path[[:space:]]*: //p')" \
    "C:\\users\\${USER:-$(whoami)}\\Documents\\Тарвел-Калор\\Мои Калоры"
fi
drive tick $(($(wc -l <<<"$tree") - 1))
until_line text:tvShortCuts "[x] kalordocs.tarvelkalor.ru"
expect "ticked by its check box" "$(drive query text:tvShortCuts | tail -n 1)" "[x] kalordocs.tarvelkalor.ru"
shot 4-connections.png
drive click Cancel
expect "close question" "$(drive answer No)" "Завершение программы|Закрыть утилиту экспресс обновления?"
drive click Next
query_is "Next reads Готово" text:lblNext "Готово"
query_is "Cancel looks disabled" color:lblCancel 706860
query_is "final text" visible:lblFinish 1
shot 5-done.png
connections=$(iconv -f CP1251 -t UTF-8 "$client_settings/Connections.xml" 2>/dev/null)
contains "folder registered" "$(grep -o 'Address="[^"]*"' <<<"$connections")" \
  "Address=\"C:\\users\\${USER:-$(whoami)}\\Documents\\Тарвел-Калор\\Мои Калоры\""
expect "web storage registered" "$(grep -c 'ClassID="TK.TarvelKalor.Ru.KalorDocs"' <<<"$connections")" 1
for kept in 'Edition="Сетевая"' 'ClassID="TK.Sql"' 'Server="db"' 'Pool Size="4"' 'Address="C:\Старое"' 'Color="Red"' 'File Name="a.tkd"'; do
  expect "the client's own data sources kept: $kept" "$(grep -c -F "$kept" <<<"$connections")" 1
done
drive click Cancel
drive nobox 1.5 && echo "ok: Cancel does nothing on the final page" || failures=$((failures + 1))
drive click Next
ended "Готово ends the program"

echo "== Cancel on the welcome page"
start
drive click lblCancel
expect "close question" "$(drive answer Yes)" "Завершение программы|Закрыть утилиту экспресс обновления?"
ended "Yes ends the program"

echo "== cancel after the copy puts the old files back"
machine
start
drive click Cancel double
expect "a double click on Cancel asks once" "$(drive answer No)" "Завершение программы|Закрыть утилиту экспресс обновления?"
drive nobox 1.5 && echo "ok: no second question" || failures=$((failures + 1))
drive click Next double
copied
query_is "the second press during the copy is ignored" visible:lblShortCuts 0
drive click Next
drive click Cancel
expect "cancel question after the copy" "$(drive answer Yes)" "Завершение программы|Отменить процесс экспресс обновления?"
query_is "cancelled text" text:lblFinish "Экспресс установка отменена пользователем. Для завершения нажмите кнопку \"Готово\""
expect "old file back" "$(cat "$client_common/Data/base.tkd5")" "old base"
expect "added file taken back" "$(ls "$client_common/Templates" 2>&1 >/dev/null | grep -c 'No such file')" 1
expect "settings file taken back (there was none)" "$(ls "$client_settings/CommonSetting.XML" 2>&1 >/dev/null | grep -c 'No such file')" 1
expect "time-stamped backup folder removed" "$(ls -A "$client_common/ExpressBackup")" ""
drive click Next
ended "Готово after a cancel ends the program, cancelled (2)" 2

echo "== a double click on Next after the copy moves two pages"
start
drive click Next
copied
drive click Next double
query_is "on the connections page" text:lblShortCuts "Выберите папки которые необходимо подключить к Тарвел Калоре:"
drive click Cancel
expect "close question" "$(drive answer Yes)" "Завершение программы|Закрыть утилиту экспресс обновления?"
ended "closed from the connections page"

echo "== no installed client"
"$runner" reg delete "$uninstall" /f /reg:32 >/dev/null 2>&1
start
drive click Next
expect "error box" "$(drive answer OK)" "Ошибка.|Не удалось обнаружить установленную версию ТАРВЕЛ Калоры версии 7.0"
query_is "error text" text:lblFinish "Экспресс установка прервана из-за ошибки. Для завершения нажмите кнопку \"Готово\""
query_is "final page" text:lblNext "Готово"
drive click Next
ended "Готово after the error ends the program, no client (5)" 5

echo "== on a system with the English (United States) locale"
machine
settings_bytes() { printf '%s\r\n' '<?xml version="1.0" encoding="windows-1251"?>' "<Options Version=\"1.0\" Theme=\"Синяя\" Caption=\"Калор «сметы»\" ExternalFileExts=\"$1\"/>" | iconv -f UTF-8 -t CP1251; }
mkdir -p "$client_settings"
settings_bytes ".doc" >"$client_settings/CommonSetting.XML"
export ZEMBLO_WINE_LOCALE=en_US.UTF-8
start
drive click Next
copied
for attribute in 'Theme="Синяя"' 'Caption="Калор «сметы»"'; do
  expect "untouched $attribute keeps its windows-1251 bytes" \
    "$(grep -c -F "$(printf '%s' "$attribute" | iconv -f UTF-8 -t CP1251)" "$client_settings/CommonSetting.XML")" 1
done
expect "extensions merged in windows-1251" "$(grep -c -F 'ExternalFileExts=".doc;.pdf;.xls"' "$client_settings/CommonSetting.XML")" 1
backup=$(cd "$client_common/ExpressBackup" && find . -mindepth 1 -type d -links 2 | sed 's|^\./||')
echo "backup folder: $backup"
expect "the backup folder is named by the user's date and time" \
  "$(grep -c -E '^[0-9]{1,2}/[0-9]{1,2}/[0-9]{4} [0-9]{1,2}-[0-9]{2}(-[0-9]{2})? (AM|PM)/Data$' <<<"$backup")" 1
drive click Cancel
expect "cancel question" "$(drive answer Yes)" "Завершение программы|Отменить процесс экспресс обновления?"
query_is "final page" text:lblNext "Готово"
drive click Next
ended "the English run ends, cancelled (2)" 2
unset ZEMBLO_WINE_LOCALE
# The prefix is shared with the other test programs: no client stays installed in it.
"$runner" reg delete "$uninstall" /f /reg:32 >/dev/null 2>&1

echo "== a run killed during the copy is rolled back at the next start"
# Six hundred package files (two batches of the engine), every other one replacing a client file.
mkdir -p "$pkg_common/Many"
pad=$(head -c 32768 /dev/zero | tr '\0' x)
for i in $(seq 600); do printf 'new %s %s' "$i" "$pad" >"$pkg_common/Many/f$i.bin"; done
client_state() {  # every client file but the backups (and their folder), with its hash, and every folder
  for root in "$client_common" "$client_docs" "$client_settings"; do
    [ -n "$(ls -A "$root" 2>/dev/null | grep -vx ExpressBackup)" ] || { echo "no $root"; continue; }
    (cd "$root" && find . -path ./ExpressBackup -prune -o -type d -print | sort &&
      find . -path ./ExpressBackup -prune -o -type f -print0 | sort -z | xargs -0 -r sha256sum)
  done
}
killed_at() {  # killed_at <moment> <condition>: kill -9 when the condition holds, then start again
  machine
  mkdir -p "$client_common/Many"
  for i in $(seq 1 2 600); do printf 'old %s' "$i" >"$client_common/Many/f$i.bin"; done
  local before
  before=$(client_state)
  start
  drive click Next
  local held=0
  for _ in $(seq 2400); do eval "$2" && { held=1; break; }; sleep 0.05; done
  pkill -9 -f "^$medium/Zemblo\.exe"  # the program's Wine process
  wait "$zpid" 2>/dev/null
  expect "$1: the moment came" "$held" 1
  # Each package file in the client is its old version or its new one, complete.
  local broken=0
  for i in $(seq 600); do
    f="$client_common/Many/f$i.bin"
    if [ -f "$f" ]; then
      content=$(cat "$f")
      [ "$content" == "new $i $pad" ] || [ "$content" == "old $i" ] || broken=$((broken + 1))
    fi
  done
  expect "$1: no file missing or cut short" "$broken" 0
  "$runner" "$medium/Zemblo.exe" >/dev/null 2>&1 & zpid=$!
  local box=""
  for _ in $(seq 60); do box=$(drive answer OK 5) && break; sleep 1; done
  expect "$1: the recovery message" "$box" \
    "Восстановление|Предыдущее обновление было прервано и отменено. Все измененные им файлы возвращены к прежним версиям."
  local changed
  changed=$(diff <(echo "$before") <(client_state) | grep '^[<>]' | head -n 10)
  expect "$1: the client as before" "$changed" ""
  drive wait 60 >/dev/null
  drive click Cancel
  expect "$1: then the wizard as usual" "$(drive answer Yes)" "Завершение программы|Закрыть утилиту экспресс обновления?"
  ended "$1: closed"
}
killed_at "while the new versions are written" '[ -n "$(find "$client_common/Many" -name "*.zemblo-new" 2>/dev/null | head -n 1)" ]'
killed_at "with the first batch in place" '[ -n "$(grep -l "^new" "$client_common"/Many/*.bin 2>/dev/null | head -n 1)" ]'
killed_at "after the copy" '[ "$(drive query text:lblStatus)" == "Копирование завершено. Для продолжения нажмите \"Далее>\"" ]'
rm -rf "$pkg_common/Many"
"$runner" reg delete "$uninstall" /f /reg:32 >/dev/null 2>&1

echo "== unattended runs: the exit code of each outcome, and what is on disk after it"
run_z() { drive run "$(winpath "$medium/Zemblo.exe")" "$@"; }
field() { sed -n "s/^$1: //p" <<<"$2" | head -n 1; }  # field <name> <run output>
untouched() { expect "$1: nothing touched" "$(diff <(echo "$2") <(client_state) | grep '^[<>]' | head -n 5)" ""; }
quiet() { expect "$1: no window, no message box" "$(grep -c -E '^box:|^window: shown' <<<"$2")" 0; }
machine
before=$(client_state)

out=$(run_z /VERYSILENT /BOGUS)
expect "1, a bad command line: exit code" "$(field exit "$out")" 1
quiet "1, a bad command line" "$out"
untouched "1, a bad command line" "$before"
out=$(run_z /bogus)
expect "1, without /VERYSILENT: the error and the usage in a box" \
  "$(grep -c -F 'Неизвестный параметр командной строки: "/bogus"' <<<"$out")" 1

out=$(drive run "$(winpath "$medium/Zemblo.exe")" --mutex TarvelKalor_client /VERYSILENT)
expect "3, the client running: exit code" "$(field exit "$out")" 3
quiet "3, the client running" "$out"
untouched "3, the client running" "$before"

"$runner" reg delete "$uninstall" /f /reg:32 >/dev/null 2>&1
out=$(run_z /VERYSILENT)
expect "5, no client: exit code" "$(field exit "$out")" 5
quiet "5, no client" "$out"
machine
untouched "5, no client" "$before"

out=$(run_z /VERYSILENT /MAKEMANIFEST)
expect "/MAKEMANIFEST: exit code" "$(field exit "$out")" 0
expect "/MAKEMANIFEST writes what sha256sum writes for the package's files" \
  "$(cd "$medium" && find ZembloData settings.ini -type f | LC_ALL=C sort | xargs -d '\n' sha256sum | cmp - SHA256SUMS && echo same)" same
printf 'tampered' >"$pkg_common/Data/base.tkd5"
out=$(run_z /VERYSILENT)
expect "6, a package changed after its manifest: exit code" "$(field exit "$out")" 6
quiet "6, a changed package" "$out"
untouched "6, a changed package" "$before"
printf 'new base' >"$pkg_common/Data/base.tkd5"

chmod a-w "$client_common/Data/base.tkd5"
out=$(run_z /VERYSILENT)
chmod u+w "$client_common/Data/base.tkd5"
expect "4, a client file that cannot be replaced: exit code" "$(field exit "$out")" 4
quiet "4, a failed file" "$out"
untouched "4, the run rolled back" "$before"

log_file="$work/Журнал обновления.log"
rm -f "$log_file" "$desktop"/*.lnk
# The client's own settings and data sources before the update, for the rollback below.
mkdir -p "$client_settings"
settings_bytes ".doc" >"$client_settings/CommonSetting.XML"
printf '%s\r\n' '<?xml version="1.0" encoding="windows-1251"?>' \
  '<Options Version="1.0"><Connections><Connection_1 ClassID="TK.Sql" Caption="База" Server="db"/></Connections></Options>' |
  iconv -f UTF-8 -t CP1251 >"$client_settings/Connections.xml"
before=$(client_state)
out=$(run_z /VERYSILENT "/LOG=$(winpath "$log_file")")
expect "0, updated: exit code" "$(field exit "$out")" 0
quiet "0, updated" "$out"
expect "0, updated: the new version in the client" "$(cat "$client_common/Data/base.tkd5")" "new base"
expect "0, updated: the preset shortcut" "$(ls "$desktop" | grep -c -x 'Сметы Калор.lnk')" 1
expect "0, updated: the preset data source" \
  "$(iconv -f CP1251 -t UTF-8 "$client_settings/Connections.xml" | grep -c -F 'Мои Калоры')" 1
run_log=$(find "$client_docs/ExpressBackup" -name update.log -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
expect "0, updated: the run's log beside its backups equals the /LOG file" "$(cmp "$run_log" "$log_file" && echo same)" same
for line in "Командная строка: /VERYSILENT /LOG=" "Пакет проверен: все файлы совпадают с \"SHA256SUMS\"." \
  "Все файлы обновлены." "Код завершения: 0"; do
  expect "0, the log says: $line" "$(grep -c -F -- "$line" "$log_file")" 1
done
echo "-- the log of that run:"
tr -d '\r' <"$log_file"
echo "--"
rm -f "$medium/SHA256SUMS"

printf 'changed by hand' >"$client_common/Data/Extra.tkd5"  # a file the client made meanwhile
printf 'changed by hand' >"$client_common/Data/base.tkd5"   # a file the update replaced, changed since
out=$(run_z /ROLLBACK /VERYSILENT)
expect "0, the update rolled back: exit code" "$(field exit "$out")" 0
quiet "0, rolled back" "$out"
expect "0, rolled back: the client, CommonSetting.XML and Connections.xml as before, but for the files changed since" \
  "$(diff <(echo "$before") <(client_state) | grep '^[<>]' | sed 's/^[<>] [0-9a-f]*  //' | LC_ALL=C sort -u)" $'./Data/Extra.tkd5\n./Data/base.tkd5'
expect "0, rolled back: the file changed since stays as changed" "$(cat "$client_common/Data/base.tkd5")" "changed by hand"
expect "0, rolled back: no shortcut left on the desktop" "$(ls "$desktop" | grep -c '\.lnk$')" 0
rollback_log=$(find "$client_docs/ExpressBackup" -name '*.rollback.log' | head -n 1)
expect "0, rolled back: its log names the file changed since" \
  "$(grep -q -F 'Data\base.tkd5" не восстановлен, его прежняя версия' "$rollback_log" && echo named)" named
out=$(run_z /ROLLBACK /VERYSILENT)
expect "7, nothing more to roll back: exit code" "$(field exit "$out")" 7
quiet "7, nothing to roll back" "$out"
rm -f "$client_common/Data/Extra.tkd5"

# A package large enough that the copy is still running when Cancel is clicked.
machine
mkdir -p "$pkg_common/Many"
for i in $(seq 1200); do printf 'new %s %s' "$i" "$pad" >"$pkg_common/Many/f$i.bin"; done
before=$(client_state)
drive run "$(winpath "$medium/Zemblo.exe")" /SILENT >"$work/silent.out" &
rpid=$!
for _ in $(seq 2400); do [ -n "$(find "$client_common/Many" -name '*.zemblo-new' 2>/dev/null | head -n 1)" ] && break; sleep 0.05; done
drive click Cancel >/dev/null
wait "$rpid"
out=$(cat "$work/silent.out")
expect "2, cancelled in the /SILENT window: exit code" "$(field exit "$out")" 2
expect "2, /SILENT shows its window and no message box" "$(grep -c -E '^box:' <<<"$out") $(field window "$out")" "0 shown"
untouched "2, cancelled" "$before"
rm -rf "$pkg_common/Many"

cp "$runvel" "$work/medium/Runvel.exe"
out=$(drive run "$(winpath "$work/medium/Runvel.exe")" --mutex TarvelKalor_client /VERYSILENT)
expect "Runvel passes /VERYSILENT on and exits with the wizard's code (3)" "$(field exit "$out")" 3
quiet "Runvel /VERYSILENT" "$out"
rm -f "$work/medium/Runvel.exe"
"$runner" reg delete "$uninstall" /f /reg:32 >/dev/null 2>&1

echo "== the client is running"
out=$(drive run-with-mutex "$(winpath "$medium/Zemblo.exe")" TarvelKalor_client)
expect "warning" "$(sed -n 1p <<<"$out")" "box: Внимание !!!|Для установки обновления , необходимо завершить работу клиента Тарвел Калоры."
expect "no wizard window" "$(sed -n 2p <<<"$out")" "window: none"
expect "exit code" "$(sed -n 3p <<<"$out")" "exit: 0"

echo "screenshots: $work/shots"
echo "$failures failed"
[ "$failures" -eq 0 ]
