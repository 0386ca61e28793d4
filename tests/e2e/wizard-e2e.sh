#!/usr/bin/env bash
# End-to-end: the real Zemblo.exe under Wine and Xvfb, driven by WizardDriver.exe.
# Usage: wizard-e2e.sh <Zemblo.exe> <WizardDriver.exe> <wine runner> <work folder>
set -uo pipefail
zemblo=$1 driver=$2 runner=$3 work=$4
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
start() { "$runner" "$zemblo" >/dev/null 2>&1 & zpid=$!; drive wait 30 || { echo "FAILED: no window"; failures=$((failures + 1)); }; }
ended() {  # the wizard's process has ended with code 0
  drive gone 20 >/dev/null; wait "$zpid"; expect "$1" "$?" 0
}

echo "== the welcome page"
start
expect "caption of Next" "$(drive query text:lblNext)" "Далее >"
expect "caption of Cancel" "$(drive query text:lblCancel)" "Отмена"
expect "title" "$(drive query text:Label2)" "Экспресс обновление программного комплекса ТАРВЕЛ - Калор 7"
expect "welcome text" "$(drive query text:memInfo | sed -n 2p)" "Данное приложение выполнит обновление файлов программного комплекса ТАРВЕЛ "
expect "hidden final text" "$(drive query visible:lblFinish)" 0
drive screenshot "$(winepath -w "$work/shots/1-welcome.png" 2>/dev/null)"

echo "== Next and Cancel through the pages"
drive click Next
expect "status after the copy" "$(drive query text:lblStatus)" "Копирование завершено. Для продолжения нажмите \"Далее>\""
drive screenshot "$(winepath -w "$work/shots/2-copy.png" 2>/dev/null)"
drive click Cancel
expect "cancel question" "$(drive answer No)" "Завершение программы|Отменить процесс экспресс обновления?"
drive click lblNext
expect "shortcut caption shown" "$(drive query visible:lblShortCuts)" 1
expect "tree shown" "$(drive query visible:tvShortCuts)" 1
drive screenshot "$(winepath -w "$work/shots/3-shortcuts.png" 2>/dev/null)"
drive click Next
expect "connections caption" "$(drive query text:lblShortCuts)" "Выберите папки которые необходимо подключить к Тарвел Калоре:"
expect "web storage node" "$(drive query text:tvShortCuts)" "[ ] kalordocs.tarvelkalor.ru"
drive tick 0
expect "ticked by its check box" "$(drive query text:tvShortCuts)" "[x] kalordocs.tarvelkalor.ru"
drive screenshot "$(winepath -w "$work/shots/4-connections.png" 2>/dev/null)"
drive click Cancel
expect "close question" "$(drive answer No)" "Завершение программы|Закрыть утилиту экспресс обновления?"
drive click Next
expect "Next reads Готово" "$(drive query text:lblNext)" "Готово"
expect "Cancel looks disabled" "$(drive query color:lblCancel)" 706860
expect "final text" "$(drive query visible:lblFinish)" 1
drive screenshot "$(winepath -w "$work/shots/5-done.png" 2>/dev/null)"
drive click Cancel
drive nobox 1.5 && echo "ok: Cancel does nothing on the final page" || failures=$((failures + 1))
drive click Next
ended "Готово ends the program"

echo "== Cancel on the welcome page"
start
drive click lblCancel
expect "close question" "$(drive answer Yes)" "Завершение программы|Закрыть утилиту экспресс обновления?"
ended "Yes ends the program"

echo "== a double click on Cancel counts once"
start
drive click Cancel double
expect "one question" "$(drive answer No)" "Завершение программы|Закрыть утилиту экспресс обновления?"
drive nobox 1.5 && echo "ok: no second question" || failures=$((failures + 1))
drive click Next double
expect "a double click on Next moves two pages" "$(drive query visible:lblShortCuts)" 1
drive click Cancel
expect "cancel question after the copy" "$(drive answer Yes)" "Завершение программы|Отменить процесс экспресс обновления?"
expect "cancelled text" "$(drive query text:lblFinish)" "Экспресс установка отменена пользователем. Для завершения нажмите кнопку \"Готово\""
drive click Next
ended "Готово after a cancel ends the program"

echo "== the client is running"
out=$(drive run-with-mutex "$(winepath -w "$zemblo" 2>/dev/null)" TarvelKalor_client)
expect "warning" "$(sed -n 1p <<<"$out")" "box: Внимание !!!|Для установки обновления , необходимо завершить работу клиента Тарвел Калоры."
expect "no wizard window" "$(sed -n 2p <<<"$out")" "window: none"
expect "exit code" "$(sed -n 3p <<<"$out")" "exit: 0"

echo "screenshots: $work/shots"
echo "$failures failed"
[ "$failures" -eq 0 ]
