#pragma once
// XML helpers: XPath selection with namespaces, attribute access with defaults, and
// loading with the program's errors.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common.ExceptionEx.h"
#include "platform/Platform.Xml.h"
#include "rtl/Rtl.Streams.h"

namespace Common::XMLUtils {

using IXMLNode = Platform::Xml::TNode;
using IXMLDocument = std::shared_ptr<Platform::Xml::TDocument>;
using IXMLNodeList = std::vector<Platform::Xml::TNode>;

class EInvalidXMLData : public ExceptionEx::ExceptionEx {
  using ExceptionEx::ExceptionEx;
};

class EXMLNodeNotFound : public EInvalidXMLData {
  using EInvalidXMLData::EInvalidXMLData;
};

class EInvalidXMLFile : public ExceptionEx::ExceptionEx {
public:
  using ExceptionEx::ExceptionEx;
  static EInvalidXMLFile Create4FileName(const std::string& fileName);
  static EInvalidXMLFile InvalidRootNodeName(const std::string& factNodeName, const std::string& expectedNodeName);
  static EInvalidXMLFile EmptyData();
  // Raises InvalidRootNodeName unless the names are equal ignoring the case of ASCII letters.
  static void CheckValidXMLRoot(const std::string& factNodeName, const std::string& expectedNodeName);
};

// A missing or too old Microsoft XML parser.
class EWrongMSXML : public Rtl::Exception {
public:
  using Rtl::Exception::Exception;
  std::string ClassNameAndMessage() const { return ExceptionEx::ClassNameAndMessage(*this); }
  void IncludeOperationNameAsFirst(const std::string& opName) { ExceptionEx::IncludeOperationNameAsFirst(*this, opName); }
};

// XPath relative to `node`; `namespaces` are declarations such as xmlns:d="DAV:".
IXMLNode SelectNode(const IXMLNode& node, std::string_view query, std::string_view namespaces = {});
IXMLNode SelectExistingNode(const IXMLNode& node, std::string_view query, std::string_view namespaces = {});
// All matching nodes in document order; empty when the node is none.
IXMLNodeList SelectNodes(const IXMLNode& node, std::string_view query, std::string_view namespaces = {});

std::string GetNodeText(const IXMLNode& node, const std::string& def);
std::string RemoveInvalidXMLChars(const std::string& text);

void SetAttrString(IXMLNode node, const std::string& name, const std::string& value);
std::string GetAttrString(const IXMLNode& node, const std::string& name, bool required);
std::string GetAttrStringDef(const IXMLNode& node, const std::string& name, const std::string& def);
void SetAttrInteger(IXMLNode node, const std::string& name, int32_t value, int32_t def);
int32_t GetAttrIntegerDef(const IXMLNode& node, const std::string& name, int32_t def);
void SetAttrBool(IXMLNode node, const std::string& name, bool value);
bool GetAttrBoolDef(const IXMLNode& node, const std::string& name, bool def);
void SetAttrFloat(IXMLNode node, const std::string& name, double value);
double GetAttrFloatDef(const IXMLNode& node, const std::string& name, double def);

// "true"/"false" in any letter case, or a number (zero is false); else EConvertError.
bool XmlTextToBool(const std::string& text);

IXMLDocument LoadXMLFile(const std::string& fileName);
void LoadDocumentFromFile(const IXMLDocument& document, const std::string& fileName);
IXMLDocument LoadXMLStream(Rtl::TStream& stream, const std::string& encoding);

// For exception handlers only.
void HandleInvalidMSXMLVersionError();
[[noreturn]] void HandleLoadXmlFileError(const std::string& fileName);

}  // namespace Common::XMLUtils
