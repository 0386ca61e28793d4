#pragma once
// Exceptions that keep the exception being handled when they were made.
#include <exception>
#include <string>

#include "rtl/Rtl.Exceptions.h"
#include "rtl/Rtl.StringList.h"

namespace Common::ExceptionEx {

class ExceptionEx : public Rtl::Exception {
public:
  // Takes over the exception being handled on this thread (if any) as the inner exception.
  explicit ExceptionEx(std::string message = {});

  // The inner exception: null when there is none, or when it is not a std::exception.
  const std::exception* InnerException() const { return FInnerObject; }
  std::exception_ptr InnerExceptionPtr() const { return FInner; }
  bool HasInnerException() const { return FInner != nullptr; }
  // The innermost exception of the chain (this one when there is no inner exception).
  virtual const std::exception& BaseException() const;

  // One entry per exception of the chain, outermost first, each carrying its exception.
  void GetExceptionsChain(Rtl::TStringList& dest) const;
  // The chain's messages, each followed by CR LF.
  std::string GetMessageList() const;

private:
  std::exception_ptr FInner;
  const std::exception* FInnerObject = nullptr;
};

// The shared text operations of the system's exception classes.
std::string ClassNameAndMessage(const Rtl::Exception& e);
void IncludeOperationNameAsFirst(Rtl::Exception& e, const std::string& opName);

}  // namespace Common::ExceptionEx
