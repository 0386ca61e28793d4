/*
 * Builds the attribute-reading errors. The constructor puts the fixed prefix in front of each
 * message unless the message already starts with it, and the factory functions format class names
 * into their messages.
 */
#include "Common.Attributes.h"

#include "rtl/Rtl.Format.h"

namespace Common::Attributes {

namespace {
constexpr std::string_view kPrefix = "Чтение аттрибутов: ";
}

// Checking starts_with keeps a message that is passed in a second time from carrying the prefix
// twice.
EAttributeError::EAttributeError(std::string message)
    : Rtl::Exception(message.starts_with(kPrefix) ? message : std::string(kPrefix) + message) {}

EAttributeError EAttributeError::AttributeByClassNotFound(const std::string& attributeClassName) {
  return EAttributeError(Rtl::Format("Аттрибут класса \"%s\" не найден", {attributeClassName}));
}

EAttributeError EAttributeError::PropWithAttrNotFound(const std::string& objClassName, const std::string& attrClassName) {
  return EAttributeError(Rtl::Format("Не удалось найти свойство экземпляра класса %s, помеченное аттрибутом %s",
                                     {objClassName, attrClassName}));
}

EAttributeError EAttributeError::RttiNotPresented() { return EAttributeError("Отсутствует RTTI"); }

}  // namespace Common::Attributes
