#!/usr/bin/env bash
# End-to-end: the real Zemblo.exe under Wine and Xvfb, driven by WizardDriver.exe, on an
# update medium beside an installed client (both inside the Wine prefix of the build).
# Usage: wizard-e2e.sh <Zemblo.exe> <WizardDriver.exe> <wine runner> <work folder>
set -uo pipefail
zemblo=$1 driver=$2 runner=$3 work=$4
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
drive() { "$runner" "$driver" "$@" | tr -d '\r'; }  # the console writes CR LF
expect() {  # expect <what> <actual> <wanted>
  if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: got [$2], wanted [$3]"; failures=$((failures + 1)); fi
}
contains() {  # contains <what> <text> <line>
  if grep -qxF -- "$3" <<<"$2"; then echo "ok: $1"; else echo "FAILED: $1: no line [$3] in [$2]"; failures=$((failures + 1)); fi
}
until_text() {  # until_text <question> <wanted>: waits up to 20 s for the answer
  for _ in $(seq 40); do [ "$(drive query "$1")" == "$2" ] && return 0; sleep 0.5; done
  return 1
}
winpath() { "$runner" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
shot() { drive screenshot "$(winpath "$work/shots/$1")"; }

# The machine with the client installed, and the update medium.
source "$source_dir/tests/e2e/medium.sh"
machine

start() { "$runner" "$medium/Zemblo.exe" >/dev/null 2>&1 & zpid=$!; drive wait 30 || { echo "FAILED: no window"; failures=$((failures + 1)); }; }
ended() {  # the wizard's process has ended with code 0
  drive gone 20 >/dev/null; wait "$zpid"; expect "$1" "$?" 0
}
copied() { until_text text:lblStatus "Копирование завершено. Для продолжения нажмите \"Далее>\"" || { echo "FAILED: the copy did not end"; failures=$((failures + 1)); }; }

echo "== the welcome page"
start
expect "caption of Next" "$(drive query text:lblNext)" "Далее >"
expect "caption of Cancel" "$(drive query text:lblCancel)" "Отмена"
expect "title" "$(drive query text:Label2)" "Экспресс обновление программного комплекса ТАРВЕЛ - Калор 7"
expect "welcome text" "$(drive query text:memInfo | sed -n 2p)" "Данное приложение выполнит обновление файлов программного комплекса ТАРВЕЛ "
expect "hidden final text" "$(drive query visible:lblFinish)" 0
shot 1-welcome.png

echo "== the update, page by page"
drive click Next
copied
log=$(drive query text:memStatus)
contains "old file saved" "$log" 'Файл "Data\base.tkd5" сохранен в бэкапе.'
contains "old file updated" "$log" 'Файл "Data\base.tkd5" обновлен.'
contains "new file added" "$log" 'Файл "Мои Калоры\Пример сметы.tkd" добавлен.'
contains "summary" "$log" "Количество обновленных файлов: 10"
expect "welcome text hidden" "$(drive query visible:memInfo)" 0
expect "client file replaced" "$(cat "$client_common/Data/base.tkd5")" "new base"
expect "backup of the old file" "$(cat "$client_common"/ExpressBackup/*/Data/base.tkd5)" "old base"
expect "user part copied" "$(cat "$client_docs/Мои шаблоны/Сметные/Локальная смета.xlt")" "template"
expect "extensions merged" "$(grep -o 'ExternalFileExts="[^"]*"' "$client_settings/CommonSetting.XML")" 'ExternalFileExts=".pdf;.xls"'
shot 2-copy.png
drive click Cancel
expect "cancel question" "$(drive answer No)" "Завершение программы|Отменить процесс экспресс обновления?"
drive click lblNext
expect "shortcut caption shown" "$(drive query visible:lblShortCuts)" 1
expect "tree shown" "$(drive query visible:tvShortCuts)" 1
contains "preset checked" "$(drive query text:tvShortCuts)" "[x] Мои Калоры"
shot 3-shortcuts.png
drive click Next
expect "connections caption" "$(drive query text:lblShortCuts)" "Выберите папки которые необходимо подключить к Тарвел Калоре:"
tree=$(drive query text:tvShortCuts)
contains "preset folder checked" "$tree" "[x] Мои Калоры"
contains "files left the tree" "$(grep -c 'Прочтите' <<<"$tree")" 0
expect "web storage node last" "$(tail -n 1 <<<"$tree")" "[ ] kalordocs.tarvelkalor.ru"
expect "shortcut on the desktop" "$(ls "$desktop"/*.lnk 2>/dev/null | xargs -r -n1 -d '\n' basename)" "Сметы Калор.lnk"
if command -v lnkinfo >/dev/null; then
  contains "shortcut target" "$(lnkinfo -c windows-1251 "$desktop/Сметы Калор.lnk" 2>/dev/null | sed -n 's/^[[:space:]]*Local path[[:space:]]*: //p')" \
    "C:\\users\\${USER:-$(whoami)}\\Documents\\Тарвел-Калор\\Мои Калоры"
fi
drive tick $(($(wc -l <<<"$tree") - 1))
tree=$(drive query text:tvShortCuts)
expect "ticked by its check box" "$(tail -n 1 <<<"$tree")" "[x] kalordocs.tarvelkalor.ru"
shot 4-connections.png
drive click Cancel
expect "close question" "$(drive answer No)" "Завершение программы|Закрыть утилиту экспресс обновления?"
drive click Next
expect "Next reads Готово" "$(drive query text:lblNext)" "Готово"
expect "Cancel looks disabled" "$(drive query color:lblCancel)" 706860
expect "final text" "$(drive query visible:lblFinish)" 1
shot 5-done.png
connections=$(iconv -f CP1251 -t UTF-8 "$client_settings/Connections.xml" 2>/dev/null)
expect "folder registered" "$(grep -o 'Address="[^"]*"' <<<"$connections")" \
  "Address=\"C:\\users\\${USER:-$(whoami)}\\Documents\\Тарвел-Калор\\Мои Калоры\""
expect "web storage registered" "$(grep -c 'ClassID="TK.TarvelKalor.Ru.KalorDocs"' <<<"$connections")" 1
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
expect "the second press during the copy is ignored" "$(drive query visible:lblShortCuts)" 0
drive click Next
drive click Cancel
expect "cancel question after the copy" "$(drive answer Yes)" "Завершение программы|Отменить процесс экспресс обновления?"
expect "cancelled text" "$(drive query text:lblFinish)" "Экспресс установка отменена пользователем. Для завершения нажмите кнопку \"Готово\""
expect "old file back" "$(cat "$client_common/Data/base.tkd5")" "old base"
expect "added file stays" "$(cat "$client_common/Templates/Itog.xlt")" "itog"
expect "time-stamped backup folder removed" "$(ls -A "$client_common/ExpressBackup")" ""
drive click Next
ended "Готово after a cancel ends the program"

echo "== a double click on Next after the copy moves two pages"
start
drive click Next
copied
drive click Next double
expect "on the connections page" "$(drive query text:lblShortCuts)" "Выберите папки которые необходимо подключить к Тарвел Калоре:"
drive click Cancel
expect "close question" "$(drive answer Yes)" "Завершение программы|Закрыть утилиту экспресс обновления?"
ended "closed from the connections page"

echo "== no installed client"
"$runner" reg delete "$uninstall" /f /reg:32 >/dev/null 2>&1
start
drive click Next
expect "error box" "$(drive answer OK)" "Ошибка.|Не удалось обнаружить установленную версию ТАРВЕЛ Калоры версии 7.0"
expect "error text" "$(drive query text:lblFinish)" "Экспресс установка прервана из-за ошибки. Для завершения нажмите кнопку \"Готово\""
expect "final page" "$(drive query text:lblNext)" "Готово"
drive click Next
ended "Готово after the error ends the program"

echo "== the client is running"
out=$(drive run-with-mutex "$(winpath "$medium/Zemblo.exe")" TarvelKalor_client)
expect "warning" "$(sed -n 1p <<<"$out")" "box: Внимание !!!|Для установки обновления , необходимо завершить работу клиента Тарвел Калоры."
expect "no wizard window" "$(sed -n 2p <<<"$out")" "window: none"
expect "exit code" "$(sed -n 3p <<<"$out")" "exit: 0"

echo "screenshots: $work/shots"
echo "$failures failed"
[ "$failures" -eq 0 ]
