/*
 * Checks that the runtime library's exceptions report bare class names and that the OS error,
 * assertion and abort helpers raise the matching exception types with the expected text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/Platform.Errors.h"
#include "rtl/Rtl.Exceptions.h"

using namespace Rtl;

namespace {
struct TOuter {
  class Exception : public Rtl::Exception {
    using Rtl::Exception::Exception;
  };
};
template <class T>
struct TBox : TObject {};
}  // namespace

TEST(Exceptions, ClassNamesAreUnqualified) {
  EXPECT_EQ(EReadError(SReadError).ClassName(), "EReadError");
  EXPECT_EQ(TOuter::Exception("x").ClassName(), "Exception");  // a nested class answers its own name
  // "::" inside template arguments is not a namespace of the class.
  EXPECT_EQ((TBox<std::less<int>>().ClassName()), "TBox<std::less<int> >");
  EXPECT_EQ(TObject().ToString(), "TObject");
}

TEST(Exceptions, OperatingSystemErrorsCarryCodeAndText) {
  try {
    RaiseOSError(2);
    FAIL() << "no error";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, 2u);
    // The message is a fixed prefix with the code, then a CRLF, then the system's own text for
    // that code.
    EXPECT_EQ(e.Message(), "System Error.  Code: 2.\r\n" + Platform::Errors::SystemErrorMessage(2));
  }
  Platform::Errors::SetLastErrorCode(5);
  EXPECT_THROW(RaiseLastOSError(), EOSError);
  EXPECT_THROW(Assert(false, "broken"), EAssertionFailed);
  EXPECT_NO_THROW(Assert(true));
  EXPECT_THROW(Abort(), EAbort);
}
