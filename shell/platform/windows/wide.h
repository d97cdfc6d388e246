// UTF-8 and the system's UTF-16 text, both ways.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zaqpop::windows {

inline std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  // This first call only measures. The size is passed explicitly, so no terminator is needed or
  // counted: the two bytes C3 A9 (é) give a length of 1.
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  }
  return out;
}

inline std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  // The same measure-then-fill in the other direction. A failed measurement gives 0 and so an
  // empty string, which a caller cannot tell from empty input.
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
  }
  return out;
}

}  // namespace zaqpop::windows
