#pragma once
// Shell services.
#include <cstdint>
#include <functional>
#include <string>

#include "Platform.Override.h"

namespace Platform::Shell {

// The system's small-icon image list and how many images it held when asked.
struct TImageList {
  intptr_t Handle = 0;
  int Count = 0;
};
TImageList SystemSmallImageList();

// The index of the file's or folder's icon in the system small-icon list. A folder path
// ends with a delimiter. Raises the platform's error when the shell cannot parse it.
int FileIconIndex(const std::string& path);
// Appends the icon associated with the file (its own icon for programs) to the image
// list: the new image's index, or -1 when there is none.
int AppendAssociatedIcon(intptr_t imageList, const std::string& path);

// Saves a shortcut at `linkPath` (replacing a file of that name) that starts `target` in
// `workingFolder`. The status: 0 on success, a negative error status otherwise.
int32_t SaveShortcut(const std::string& target, const std::string& workingFolder, const std::string& linkPath);

// Starts the program through the shell (default verb, normal window) and waits at most
// `timeoutMs` for it to end: true when it ended in time, and `exitCode` (when given) then
// holds its exit code. Raises the operating-system error when it cannot be started.
bool ShellExecuteAndWait(const std::string& file, const std::string& parameters, uint32_t* exitCode,
                         uint32_t timeoutMs);

// Whether the system counts the file's type as executable content (programs, scripts,
// shortcuts), which must not be started just by opening a document.
bool IsExecutableContent(const std::string& path);
// The extensions every backend counts as executable content.
bool HasExecutableExtension(const std::string& path);
// Asks the shell to open the document with its default action in a normal window; returns
// at once, without waiting for the program that opens it. The outcome is not reported.
void OpenDocument(const std::string& path);
// Tests: called in place of the shell's open.
extern TOverride<std::function<void(const std::string&)>> gOpenDocument;

}  // namespace Platform::Shell
