/*
 * Turns the wizard's switches into options and an error text, and supplies the usage text and the
 * meaning of each exit code. Parse stops at the first bad argument and returns the options
 * gathered up to then with Error set. Describe and UsageText read the same table, indexed by the
 * numeric exit code, so the table's order has to follow TExitCode.
 */
#include "Update.CommandLine.h"

#include <algorithm>
#include <iterator>

namespace Update::CommandLine {

namespace {

// Lowers only the ASCII letters A to Z and leaves every other byte as it is, including the bytes
// of multibyte UTF-8 characters.
std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

}  // namespace

TParsed Parse(const std::vector<std::string>& args) {
  TParsed parsed;
  auto& o = parsed.Options;
  // Returns a copy of parsed with Error filled in, so options set by earlier arguments stay in the
  // result.
  auto fail = [&](const std::string& text) {
    parsed.Error = text;
    return parsed;
  };
  for (const auto& arg : args) {
    // An argument needs a "/" or "-" and at least one more character; a bare "/" or a plain word
    // such as "file.txt" is rejected here.
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-'))
      return fail("Неизвестный параметр командной строки: \"" + arg + "\"");
    const std::size_t equals = arg.find('=');
    // The name is the text between the prefix and the first "=", lowered: "/LOG=a=b" gives the
    // name "log" and the value "a=b".
    const std::string name = AsciiLower(arg.substr(1, equals == std::string::npos ? std::string::npos : equals - 1));
    const bool hasValue = equals != std::string::npos;
    if (name == "log" && hasValue) {
      std::string value = arg.substr(equals + 1);
      // A shell that keeps the quotes hands them over as they were typed.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (value.empty()) return fail("Параметру /LOG нужно имя файла: /LOG=\"файл\"");
      // A repeated /LOG replaces the earlier file name.
      o.LogFile = value;
    } else if (name == "log") {
      return fail("Параметру /LOG нужно имя файла: /LOG=\"файл\"");
    } else if (hasValue) {
      return fail("Неизвестный параметр командной строки: \"" + arg + "\"");
    } else if (name == "silent") {
      // /SILENT never lowers /VERYSILENT, so "/VERYSILENT /SILENT" and "/SILENT /VERYSILENT" both
      // end in VerySilent.
      if (o.Mode != TMode::VerySilent) o.Mode = TMode::Silent;
    } else if (name == "verysilent") {
      o.Mode = TMode::VerySilent;
    } else if (name == "rollback") {
      o.Rollback = true;
    } else if (name == "makemanifest") {
      o.MakeManifest = true;
    } else if (name == "?" || name == "help") {
      o.Help = true;
    } else if (name != "portable") {
      return fail("Неизвестный параметр командной строки: \"" + arg + "\"");
    }
  }
  // Checked after the loop, so the order of the two switches does not matter.
  if (o.Rollback && o.MakeManifest) return fail("Параметры /ROLLBACK и /MAKEMANIFEST нельзя указать вместе");
  return parsed;
}

namespace {

// Entry n describes exit code n, from Done (0) to NothingToRollBack (7).
const char* const kMeanings[] = {
    "обновление (или его отмена) выполнено",
    "неверная командная строка или пакет не читается; ничего не изменено",
    "отменено пользователем",
    "клиент запущен; ничего не изменено",
    "обновление не удалось и отменено; клиент остался прежним",
    "установленный клиент не найден; ничего не изменено",
    "пакет не прошел проверку; ничего не изменено",
    "нет обновления, которое можно отменить",
};

}  // namespace

std::string Describe(TExitCode code) { return kMeanings[static_cast<int>(code)]; }

std::string UsageText() {
  std::string text =
      "Экспресс обновление программного комплекса ТАРВЕЛ - Калор 7\r\n"
      "\r\n"
      "Zemblo.exe [/SILENT | /VERYSILENT] [/LOG=\"файл\"] [/ROLLBACK | /MAKEMANIFEST] [/PORTABLE]\r\n"
      "\r\n"
      "  /SILENT        окно показывает только ход обновления, без вопросов\r\n"
      "  /VERYSILENT    без окна и без сообщений\r\n"
      "  /LOG=\"файл\"    журнал обновления также в этот файл\r\n"
      "  /ROLLBACK      отменить последнее обновление, которое еще не отменено\r\n"
      "  /MAKEMANIFEST  записать контрольные суммы пакета в \"SHA256SUMS\" рядом с программой\r\n"
      "  /PORTABLE      переносная установка клиента\r\n"
      "  /?, /HELP      эта справка\r\n"
      "\r\n"
      "Коды завершения:\r\n";
  // Prints one line per table entry, such as "  0  " and the meaning, so the usage lists every
  // code the table holds.
  for (int code = 0; code < static_cast<int>(std::size(kMeanings)); ++code)
    text += "  " + std::to_string(code) + "  " + kMeanings[code] + "\r\n";
  return text;
}

}  // namespace Update::CommandLine
