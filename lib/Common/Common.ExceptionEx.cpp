/*
 * Implements chained exceptions. Each ExceptionEx keeps the exception being handled when it was
 * made, and the chain is walked through InnerException to find the innermost one or to list every
 * message.
 */
#include "Common.ExceptionEx.h"

#include "rtl/Rtl.Format.h"

namespace Common::ExceptionEx {

using namespace Rtl;

ExceptionEx::ExceptionEx(std::string message) : Exception(std::move(message)), FInner(std::current_exception()) {
  if (!FInner) return;
  try {
    // Rethrowing is the only way to reach the object inside an exception_ptr; an inner exception
    // of another type leaves FInnerObject null.
    std::rethrow_exception(FInner);
  } catch (const std::exception& e) {
    FInnerObject = &e;  // lives as long as FInner
  } catch (...) {
  }
}

const std::exception& ExceptionEx::BaseException() const {
  const std::exception* current = this;
  for (;;) {
    auto* ex = dynamic_cast<const ExceptionEx*>(current);
    if (!ex || !ex->InnerException()) return *current;
    current = ex->InnerException();
  }
}

void ExceptionEx::GetExceptionsChain(TStringList& dest) const {
  const std::exception* current = this;
  while (current) {
    auto* object = dynamic_cast<const TObject*>(current);
    // The entry's object is the exception itself when it is also a TObject, otherwise null.
    dest.AddObject(current->what(), const_cast<TObject*>(object));
    auto* ex = dynamic_cast<const ExceptionEx*>(current);
    if (!ex || !ex->HasInnerException()) break;
    current = ex->InnerException();
    if (!current) {
      dest.Add("");  // an inner exception that is no std::exception has no message
      break;
    }
  }
}

std::string ExceptionEx::GetMessageList() const {
  TStringList chain;
  GetExceptionsChain(chain);
  std::string text;
  for (int i = 0; i < chain.Count(); ++i) text += chain[i] + "\r\n";
  return text;
}

// The class name in brackets, then the message with no space between them.
std::string ClassNameAndMessage(const Exception& e) { return Format("[%s]%s", {e.ClassName(), e.Message()}); }

void IncludeOperationNameAsFirst(Exception& e, const std::string& opName) {
  e.SetMessage(Format("%s: %s", {opName, e.Message()}));
}

}  // namespace Common::ExceptionEx
