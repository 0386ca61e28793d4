#pragma once
// Helpers shared by the installed-client descriptions.
#include <cstdint>
#include <string>

#include "platform/Platform.Xml.h"

namespace SysInfo::Core::CommonUtils {

// True when an argument after the program name is "-portable" or "/portable" (any case).
bool IsPortableMode();
// A string value under HKEY_LOCAL_MACHINE (32-bit view); empty when missing.
std::string ReadLocalMachineString(const std::string& key, const std::string& name);
// Creates and deletes a probe file in the folder: true when it could be created.
bool CheckFolderWritePrivilege(const std::string& folder);
// "1023 байт", "1 Кбайт", ... "n Тбайт" (integer division by 1024 per step).
std::string FormatByteSize(int64_t size);
// The attribute's text with CR LF line breaks throughout; empty when it is absent.
std::string ReadAttributeText(const Platform::Xml::TNode& element, const std::string& name);

// The text with a trailing path delimiter.
std::string IncludeTrailingPathDelimiter(const std::string& path);
// A relative name written with "\" in the platform's own delimiter.
std::string NativeRelative(std::string name);

}  // namespace SysInfo::Core::CommonUtils
