#pragma once
// Configuration values that are ours to choose, kept together.

namespace Common::Config {

// Shown with the error for a missing or too old Microsoft XML parser: Microsoft's
// knowledge-base list of MSXML versions and where each comes from.
inline constexpr const char* MsxmlKnowledgeBaseUrl = "https://support.microsoft.com/kb/269238";

}  // namespace Common::Config

namespace Common::Config {

// The vendor's domain and the host of its web document storage.
inline constexpr const char* VendorDomain = "tarvelkalor.ru";
inline constexpr const char* WebStorageHost = "kalordocs.tarvelkalor.ru";

}  // namespace Common::Config
