// The process entry point: hands over to the application's WinMain, and
// ends with status 1 when the X display went from under it.
#include <string>

#include "platform/WindowInternal.h"
#include "platform/win32.h"

namespace {

// Windows' command line after the program name: arguments separated by
// blanks, each quoted when it holds blanks or quotes (the form Windows'
// argument splitting reads back).
std::string CommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    const std::string arg = argv[i];
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
      line += arg;
      continue;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are doubled, and the quote escaped.
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  std::string line = CommandLine(argc, argv);
  // A program whose display went ends with 1, however its WinMain returns.
  return tavrel::platform::ExitStatusOfProcess(
      WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT));
}
