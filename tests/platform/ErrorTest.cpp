/*
 * Checks FormatMessageA for system error texts: the exact wording and line break, the buffer size
 * it needs, and the last error it leaves on failure. One test walks codes that have a text, the
 * other walks calls that must return 0. Both reset the last error before an expected failure, so
 * an old value cannot satisfy the check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32.h"

namespace {

constexpr DWORD kFromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

TEST(FormatMessageTest, SystemTextsEndInALineBreakAndFitTheirBufferExactly) {
  const struct {
    DWORD code;
    const char* text;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
      {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
      {ERROR_ACCESS_DENIED, "Access is denied."},
      {ERROR_NO_ASSOCIATION, "No application is associated with the specified file for this operation."},
  };
  for (const auto& c : cases) {
    const std::string expected = std::string(c.text) + "\r\n";
    char buffer[256];
    // Filling the buffer means the terminator must come from the call.
    std::memset(buffer, 'x', sizeof buffer);
    // English by any of its names, or the neutral language.
    for (const DWORD language : {0x0000u, 0x0409u, 0x0809u}) {
      EXPECT_EQ(FormatMessageA(kFromSystem, nullptr, c.code, language, buffer, sizeof buffer, nullptr), expected.size())
          << c.code;
      EXPECT_STREQ(buffer, expected.c_str());
    }
    // The texts hold no inserts, so leaving out the ignore flag changes nothing.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, c.code, 0, buffer, sizeof buffer, nullptr),
              expected.size());

    // Room for the text and its terminator is enough; one less is not.
    const DWORD fits = static_cast<DWORD>(expected.size() + 1);
    // The result leaves out the terminator, but the size must include it. "Access is denied." with
    // its line break has 19 characters, so 20 bytes suffice and 19 fail.
    EXPECT_EQ(FormatMessageA(kFromSystem, nullptr, c.code, 0, buffer, fits, nullptr), expected.size());
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FormatMessageA(kFromSystem, nullptr, c.code, 0, buffer, fits - 1, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
}

TEST(FormatMessageTest, FailuresSayWhy) {
  char buffer[256];
  const struct {
    DWORD flags;
    DWORD code;
    DWORD language;
    char* buffer;
    DWORD error;
  } cases[] = {
      {kFromSystem, 0xC0DE, 0, buffer, ERROR_MR_MID_NOT_FOUND},                           // a code without a text
      {kFromSystem, ERROR_ACCESS_DENIED, 0x0411, buffer, ERROR_RESOURCE_LANG_NOT_FOUND},  // Japanese
      {kFromSystem, ERROR_ACCESS_DENIED, 0, nullptr, ERROR_INVALID_PARAMETER},
      {kFromSystem | 0x00000100 /* allocate the buffer */, ERROR_ACCESS_DENIED, 0, buffer, ERROR_INVALID_PARAMETER},
      {FORMAT_MESSAGE_IGNORE_INSERTS | 0x00000400 /* from a string */, ERROR_ACCESS_DENIED, 0, buffer,
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(ERROR_SUCCESS);
    // The size is that of the local array even in the row with a null buffer, so that row fails
    // for its pointer and not for a zero size.
    EXPECT_EQ(FormatMessageA(c.flags, nullptr, c.code, c.language, c.buffer, sizeof buffer, nullptr), 0u) << c.code;
    EXPECT_EQ(GetLastError(), c.error) << c.code;
  }
}

}  // namespace
