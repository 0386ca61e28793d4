/*
 * Maps named mutexes to Windows mutex objects: CreateMutexW opens the existing object or makes it,
 * reports ERROR_ALREADY_EXISTS for the former, and the object lives while any handle stays open.
 */
#include "Platform.Sync.h"

#include "Platform.Windows.h"

namespace Platform::Sync {

bool NamedMutexExists(const std::string& name) {
  HANDLE h = CreateMutexW(nullptr, FALSE, Win32::Wide(name).c_str());
  bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  if (h) CloseHandle(h);
  return existed;
}

TNamedMutex::TNamedMutex(const std::string& name)
    : FHandle(reinterpret_cast<intptr_t>(CreateMutexW(nullptr, FALSE, Win32::Wide(name).c_str()))) {}

TNamedMutex::~TNamedMutex() {
  if (FHandle) CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

}  // namespace Platform::Sync
