#pragma once
// A process-wide value that tests can replace for a scope; empty means "ask the system".
#include <mutex>
#include <optional>
#include <utility>

namespace Platform {

template <class T>
class TOverride {
public:
  std::optional<T> Get() const {
    std::lock_guard guard(FLock);
    return FValue;
  }
  std::optional<T> Exchange(std::optional<T> value) {
    std::lock_guard guard(FLock);
    return std::exchange(FValue, std::move(value));
  }

private:
  mutable std::mutex FLock;
  std::optional<T> FValue;
};

// Sets an override for its lifetime and restores the previous one after.
template <class T>
class TScopedOverride {
public:
  TScopedOverride(TOverride<T>& target, T value) : FTarget(target), FPrevious(target.Exchange(std::move(value))) {}
  ~TScopedOverride() { FTarget.Exchange(std::move(FPrevious)); }
  TScopedOverride(const TScopedOverride&) = delete;
  TScopedOverride& operator=(const TScopedOverride&) = delete;

private:
  TOverride<T>& FTarget;
  std::optional<T> FPrevious;
};

}  // namespace Platform
