#pragma once
// Readers and writers of named values in nested sections of an options file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Common::OptionsStorage {

class IOptionsReader;
class IOptionsWriter;
using IOptionsReaderPtr = std::shared_ptr<IOptionsReader>;
using IOptionsWriterPtr = std::shared_ptr<IOptionsWriter>;

class IOptionsReader {
public:
  virtual ~IOptionsReader() = default;
  virtual int32_t ReadInteger(const std::string& name, int32_t def) = 0;
  virtual std::string ReadString(const std::string& name, const std::string& def) = 0;
  // Text that is neither a boolean word nor a number raises EConvertError.
  virtual bool ReadBool(const std::string& name, bool def) = 0;
  virtual double ReadFloat(const std::string& name, double def) = 0;
  virtual std::vector<std::string> GetSubkeyNames() = 0;
  virtual bool ValueExists(const std::string& name) = 0;
  virtual IOptionsReaderPtr OpenSubkey(const std::string& name) = 0;
  virtual bool IsMissing() = 0;
};

class IOptionsWriter {
public:
  virtual ~IOptionsWriter() = default;
  // Writes only when the value differs from the default and is not 0.
  virtual void WriteInteger(const std::string& name, int32_t value, int32_t def) = 0;
  // Writes only when the value differs from the default and is not empty.
  virtual void WriteString(const std::string& name, const std::string& value, const std::string& def) = 0;
  virtual void WriteBool(const std::string& name, bool value) = 0;
  virtual void WriteFloat(const std::string& name, double value, double def) = 0;
  virtual IOptionsWriterPtr OpenSubkey(const std::string& name) = 0;
  virtual void ClearSection() = 0;
  // Removes one value, or the first child section of that name; nothing when there is none.
  virtual void DeleteValue(const std::string& name) = 0;
  virtual void DeleteSubkey(const std::string& name) = 0;
  virtual void Save() = 0;
};

}  // namespace Common::OptionsStorage
