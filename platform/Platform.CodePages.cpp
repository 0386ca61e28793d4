/*
 * Returns the ANSI code page from an atomic override when it is nonzero, else from the system;
 * ScopedAnsiCodePage swaps in an override and restores the previous one.
 */
#include "Platform.CodePages.h"

#include <atomic>

namespace Platform::CodePages {

// 0 = no override: ask the system.
std::atomic<uint32_t> gAnsiOverride{0};
uint32_t SystemAnsiCodePage();

uint32_t AnsiCodePage() {
  uint32_t cp = gAnsiOverride.load();
  return cp ? cp : SystemAnsiCodePage();
}

ScopedAnsiCodePage::ScopedAnsiCodePage(uint32_t codePage) : FPrevious(gAnsiOverride.exchange(codePage)) {}
ScopedAnsiCodePage::~ScopedAnsiCodePage() { gAnsiOverride.store(FPrevious); }

}  // namespace Platform::CodePages
