#pragma once
// Named mutexes between processes.
#include <cstdint>
#include <string>

namespace Platform::Sync {

// Creates the named mutex (not owned) and closes it again: true when the system reported
// that it already existed. Any other failure answers false.
bool NamedMutexExists(const std::string& name);

// Holds a named mutex for its lifetime (tests play a running client with it).
class TNamedMutex {
public:
  explicit TNamedMutex(const std::string& name);
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

private:
  intptr_t FHandle;
};

}  // namespace Platform::Sync
