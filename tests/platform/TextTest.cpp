// Conversions between the narrow code page and UTF-16. Portable: the Windows
// test program runs it against the system's own calls, so the UTF-8 cases
// hold for both.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"

namespace {

using Wide = std::basic_string<WCHAR>;

// Copies unit by unit, because WCHAR need not be the same type as char16_t.
Wide W(std::u16string_view text) { return Wide(text.begin(), text.end()); }

// Converts in two calls: the first, without a buffer, returns the size needed, and the second
// fills a string of that size. The length is passed explicitly, so no terminator is counted.
Wide ToWide(const std::string& text, DWORD flags = 0) {
  const int size = MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  Wide wide(static_cast<std::size_t>(size), 0);
  // A size of 0 means empty or refused input; the result is then an empty string.
  if (size > 0) MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The last two arguments stay null because Windows does not accept a default character with
// CP_UTF8.
std::string ToNarrow(const Wide& wide, DWORD flags = 0) {
  const int size =
      WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                        nullptr);
  return text;
}

// The rows cover sequences of one to four bytes. The last, U+1F4C1, lies above U+FFFF and becomes
// the two units D83D DCC1.
TEST(TextConversion, RoundTripsEveryLengthOfUtf8) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"C:\\a", u"C:\\a"},
      {"Tavrel Explorer - v0.000000001(\xCE\xB2"
       "1)",
       u"Tavrel Explorer - v0.000000001(\u03B21)"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
      {"\xF0\x9F\x93\x81", u"\U0001F4C1"},  // a surrogate pair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToWide(c.utf8), W(c.utf16));
    EXPECT_EQ(ToNarrow(W(c.utf16)), c.utf8);
  }
}

// Without flags, each ill-formed part turns into U+FFFD; with MB_ERR_INVALID_CHARS the same input
// fails. E6 97 is a valid beginning and counts once, while C0 can never begin a sequence, so C0
// and AF count separately.
TEST(TextConversion, IllFormedInputBecomesReplacementOrFailsWhenAsked) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},  // cut short by the end
      {"\xE6\x97"
       "x",
       u"\uFFFDx"},                   // cut short by another byte: one replacement
      {"\xC0\xAF", u"\uFFFD\uFFFD"},  // overlong
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToWide(c.utf8), W(c.utf16));
    SetLastError(0);
    EXPECT_EQ(
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.utf8.data(), static_cast<int>(c.utf8.size()), nullptr, 0),
        0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
  // A high surrogate with no low one after it has no UTF-8 form, so it comes out as EF BF BD,
  // which is U+FFFD.
  const Wide lone = W(u"a") + static_cast<WCHAR>(0xD800) + W(u"b");
  EXPECT_EQ(ToNarrow(lone),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(TextConversion, SizesTerminatorsAndBadArguments) {
  // -1 takes the terminator along and counts it.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  // Filled with ones so that the last check can tell a written terminator from an untouched
  // element.
  WCHAR wide[4] = {1, 1, 1, 1};
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 4), 4);
  // Both strings are built with an explicit length of 4, which keeps the terminator in the
  // comparison.
  EXPECT_EQ(Wide(wide, 4), W(std::u16string(u"abc\0", 4)));

  SetLastError(0);
  // Three units are one short of "abc" with its terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char narrow[2];
  SetLastError(0);
  // Here the length is explicit and no terminator is added, yet three units still need more than
  // two bytes.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 3, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  SetLastError(0);
  // A length of 0 is an error, not an empty conversion, so ToWide gets 0 for empty text too.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
