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

namespace Common::Config {

// The uninstall-key names of the client's installers for major versions 6 and 7 (the
// installer's application identifier followed by "_is1").
inline constexpr const char* Kalor6InstallerKey = "{5D0F3C8A-6B21-4E7D-9C34-7A1E2B9F6006}_is1";
inline constexpr const char* Kalor7InstallerKey = "{5D0F3C8A-6B21-4E7D-9C34-7A1E2B9F6007}_is1";

}  // namespace Common::Config

namespace Common::Config {

// The XML namespace of the vendor's own WebDAV properties (the document type of a file).
inline constexpr const char* KalorSchemaNamespace = "http://tarvelkalor.ru/schemas/kalor-storage/1.0";

}  // namespace Common::Config
