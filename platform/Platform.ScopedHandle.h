/*
 * Owns one handle and closes it through Traits::Close when the owner is reset, reassigned or
 * destroyed. A move passes ownership and leaves the source holding Traits::Invalid().
 */
#pragma once
// A move-only owner of an operating-system handle; Traits names the invalid value and
// how to close it.
#include <utility>

namespace Platform {

template <class Traits>
class ScopedHandle {
public:
  using Handle = typename Traits::Handle;
  ScopedHandle() = default;
  explicit ScopedHandle(Handle h) : FHandle(h) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : FHandle(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    // The self check keeps a self-move from closing the handle it holds.
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~ScopedHandle() { Reset(); }
  bool IsValid() const { return FHandle != Traits::Invalid(); }
  explicit operator bool() const { return IsValid(); }
  Handle Get() const { return FHandle; }
  // Gives up ownership without closing, so the caller becomes responsible for closing the handle.
  Handle Release() { return std::exchange(FHandle, Traits::Invalid()); }
  void Reset(Handle h = Traits::Invalid()) {
    Handle old = std::exchange(FHandle, h);
    // Close is never called on the invalid value.
    if (old != Traits::Invalid()) Traits::Close(old);
  }

private:
  Handle FHandle = Traits::Invalid();
};

}  // namespace Platform
