#pragma once
// List helpers.
#include <vector>

#include "rtl/Rtl.StringList.h"

namespace Common::Collections {

class TListHelper {
public:
  // A new array of the same length with the list's elements in order.
  template <class T>
  static std::vector<T> ListToArray(const std::vector<T>& list) {
    return std::vector<T>(list.begin(), list.end());
  }
  static std::vector<std::string> ListToArray(const Rtl::TStringList& list) {
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) result.push_back(list[i]);
    return result;
  }
};

}  // namespace Common::Collections
