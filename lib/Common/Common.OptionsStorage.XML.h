#pragma once
// The options storage over one XML document per file.
#include <memory>
#include <string>

#include "Common.OptionsStorage.h"
#include "Common.XMLUtils.h"

namespace Common::OptionsStorage::XML {

using Common::XMLUtils::IXMLDocument;
using Common::XMLUtils::IXMLNode;

class TCustomXMLOptionsStorage {
public:
  virtual ~TCustomXMLOptionsStorage() = default;
  virtual bool IsReadOnly() const = 0;

protected:
  TCustomXMLOptionsStorage() = default;
  // Opens the file as a new document for reading; the section is the root element.
  void InitFromFile(const std::string& fileName);
  // Shares the document and finds (or, for writers, makes) the section.
  void InitShared(IXMLDocument doc, const std::string& subkey, const std::string& fileName);
  void LocateSubkeyNode();
  // The path of the child section `name` below this one.
  std::string SubkeyPath(const std::string& name) const;

  IXMLDocument FDoc;
  IXMLNode FNode;
  std::string FSubkey;
  std::string FFileName;
};

class TXmlOptionsReader final : public TCustomXMLOptionsStorage, public IOptionsReader {
public:
  static std::shared_ptr<TXmlOptionsReader> Create(const std::string& fileName);
  static std::shared_ptr<TXmlOptionsReader> Create(IXMLDocument doc, const std::string& subkey);
  bool IsReadOnly() const override { return true; }

  int32_t ReadInteger(const std::string& name, int32_t def) override;
  std::string ReadString(const std::string& name, const std::string& def) override;
  bool ReadBool(const std::string& name, bool def) override;
  double ReadFloat(const std::string& name, double def) override;
  std::vector<std::string> GetSubkeyNames() override;
  bool ValueExists(const std::string& name) override;
  IOptionsReaderPtr OpenSubkey(const std::string& name) override;
  bool IsMissing() override { return !FNode; }

private:
  TXmlOptionsReader() = default;
};

class TXmlOptionsWriter final : public TCustomXMLOptionsStorage, public IOptionsWriter {
public:
  // Opens the file for writing; a damaged file gives an empty document.
  static std::shared_ptr<TXmlOptionsWriter> Create(const std::string& fileName);
  static std::shared_ptr<TXmlOptionsWriter> Create(IXMLDocument doc, const std::string& subkey,
                                                   const std::string& fileName);
  bool IsReadOnly() const override { return false; }

  void WriteInteger(const std::string& name, int32_t value, int32_t def) override;
  void WriteString(const std::string& name, const std::string& value, const std::string& def) override;
  void WriteBool(const std::string& name, bool value) override;
  void WriteFloat(const std::string& name, double value, double def) override;
  IOptionsWriterPtr OpenSubkey(const std::string& name) override;
  void ClearSection() override;
  void DeleteValue(const std::string& name) override;
  void DeleteSubkey(const std::string& name) override;
  // Writes the whole document to a new file beside the target and then moves it over the
  // target, so that a failed save leaves the old file intact.
  void Save() override;

private:
  TXmlOptionsWriter() = default;
  IXMLNode& Section();
};

class TFakeOptionsReader final : public IOptionsReader {
public:
  int32_t ReadInteger(const std::string&, int32_t def) override { return def; }
  std::string ReadString(const std::string&, const std::string& def) override { return def; }
  bool ReadBool(const std::string&, bool def) override { return def; }
  double ReadFloat(const std::string&, double def) override { return def; }
  std::vector<std::string> GetSubkeyNames() override { return {}; }
  bool ValueExists(const std::string&) override { return false; }
  IOptionsReaderPtr OpenSubkey(const std::string&) override { return std::make_shared<TFakeOptionsReader>(); }
  bool IsMissing() override { return true; }
};

}  // namespace Common::OptionsStorage::XML
