/*
 * Checks two settings stores against the platform's rules: the registry, whose store is pointed at
 * a folder in a temporary directory, and INI profile files written in Windows-1251. Each test
 * builds its data in a fresh TTempDir that removes itself afterwards. Every test writes or deletes
 * through the platform calls and then reads back, so the assertions depend on that order.
 */
#include <gtest/gtest.h>

#include "platform/Platform.IniFiles.h"
#include "platform/Platform.Registry.h"
#include "rtl/Rtl.Text.h"
#include "support/TestSupport.h"

using namespace Platform;
using TestSupport::TTempDir;

namespace {

TEST(Registry, StringsByKeyAndNameIgnoringCase) {
  TTempDir dir;
  Registry::ScopedStoreFolder store(dir.File("registry"));
  const std::string key = "SOFTWARE\\Zemblo Tests\\Ключ";
  EXPECT_FALSE(Registry::ReadString(Registry::TRootKey::LocalMachine, key, "Value", true));
  ASSERT_TRUE(Registry::WriteString(Registry::TRootKey::LocalMachine, key, "Value", "C:\\Путь\\", true));
  // The key path and value name differ from what was written only in case, Cyrillic included, and
  // still find the value.
  EXPECT_EQ(Registry::ReadString(Registry::TRootKey::LocalMachine, "software\\zemblo tests\\КЛЮЧ", "VALUE", true),
            "C:\\Путь\\");
  EXPECT_FALSE(Registry::ReadString(Registry::TRootKey::CurrentUser, key, "Value", true)) << "another root";
  EXPECT_FALSE(Registry::ReadString(Registry::TRootKey::LocalMachine, key, "Other", true));
  // Deleting the parent key also removes the subkey with its value, as the next read shows; a
  // second delete of the missing key still reports true.
  EXPECT_TRUE(Registry::DeleteKey(Registry::TRootKey::LocalMachine, "SOFTWARE\\Zemblo Tests", true));
  EXPECT_FALSE(Registry::ReadString(Registry::TRootKey::LocalMachine, key, "Value", true));
  EXPECT_TRUE(Registry::DeleteKey(Registry::TRootKey::LocalMachine, "SOFTWARE\\Zemblo Tests", true)) << "already gone";
}

TEST(IniFiles, ProfileReadingRules) {
  TTempDir dir;
  std::string file = dir.File("settings.ini");
  // ANSI (Windows-1251) text, as the platform's profile reader expects without a mark.
  TestSupport::WriteFile(file, Rtl::Utf8ToBytes("; a comment\r\n"
                                                "[Links]\r\n"
                                                "ShowDialog = 0 \r\n"
                                                "Документы=  Мои документы\\  \r\n"
                                                "quoted=\"  a b  \"\r\n"
                                                "first=1\r\n"
                                                "FIRST=2\r\n"
                                                "[other]\r\n"
                                                "x=y\r\n",
                                                Rtl::CP_WINDOWS_1251));
  // Blanks around a value are dropped: "ShowDialog = 0 " gives "0", and the Cyrillic line keeps
  // its trailing backslash but loses the blanks on both sides.
  EXPECT_EQ(IniFiles::ReadString(file, "links", "showdialog", "d"), "0");
  EXPECT_EQ(IniFiles::ReadString(file, "LINKS", "Документы", "d"), "Мои документы\\");
  // Surrounding double quotes are removed, but the blanks inside them stay.
  EXPECT_EQ(IniFiles::ReadString(file, "links", "quoted", "d"), "  a b  ");
  // Of two keys that differ only in case, the first one in the file answers.
  EXPECT_EQ(IniFiles::ReadString(file, "links", "first", "d"), "1");
  EXPECT_EQ(IniFiles::ReadString(file, "links", "x", "d"), "d") << "keys of another section";
  EXPECT_EQ(IniFiles::ReadString(file, "missing", "x", "d"), "d");
  EXPECT_EQ(IniFiles::ReadString(dir.File("none.ini"), "links", "x", "d"), "d");
  // The key list keeps the file's order and spelling and reports both case variants of the
  // duplicate.
  EXPECT_EQ(IniFiles::ReadSectionKeys(file, "Links"),
            (std::vector<std::string>{"ShowDialog", "Документы", "quoted", "first", "FIRST"}));
  EXPECT_TRUE(IniFiles::ReadSectionKeys(file, "missing").empty());
  EXPECT_TRUE(IniFiles::ReadSectionKeys(dir.File("none.ini"), "links").empty());
}

}  // namespace
