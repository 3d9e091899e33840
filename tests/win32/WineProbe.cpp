// What the end-to-end test asks of the Windows side, run under Wine:
//   wine-probe drives             the letters of GetLogicalDrives, one line
//   wine-probe codepage           the system's ANSI code page (this program
//                                 has no manifest that changes it), one line
//   wine-probe list DIR           DIR's entries (FindFirstFileW order, UTF-8,
//                                 without "." and ".."), one a line
//   wine-probe register EXT       makes this program the "open" action of
//                                 files ending in EXT
//   wine-probe record FILE...     what the shell starts for such a file:
//                                 writes its arguments to the file named by
//                                 TAVREL_OPEN_RECORD (argc, then each
//                                 argument, each ended by a NUL, UTF-8),
//                                 whole or not at all
// Exit status 0 on success, 1 otherwise.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();
  return out;
}

int Drives() {
  const DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) std::putchar('A' + i);
  std::putchar('\n');
  return 0;
}

int CodePage() {
  std::printf("%u\n", GetACP());
  return 0;
}

int List(const wchar_t* dir) {
  std::wstring pattern = std::wstring(dir) + L"\\*";
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 1;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") std::printf("%s\n", Utf8(found.cFileName).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return 0;
}

bool SetDefault(const std::wstring& key, const std::wstring& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  const bool ok =
      RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

int Register(const wchar_t* extension) {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  const std::wstring type = L"TavrelTest.Recorder";
  const std::wstring command = L"\"" + std::wstring(self) + L"\" record \"%1\"";
  return SetDefault(extension, type) && SetDefault(type + L"\\shell\\open\\command", command) ? 0 : 1;
}

int Record(int count, wchar_t** args) {
  const wchar_t* record = _wgetenv(L"TAVREL_OPEN_RECORD");
  if (record == nullptr || *record == 0) return 1;
  std::string bytes = std::to_string(count);
  bytes += '\0';
  for (int i = 0; i < count; ++i) {
    bytes += Utf8(args[i]);
    bytes += '\0';
  }
  const std::wstring part = std::wstring(record) + L".part";
  FILE* out = _wfopen(part.c_str(), L"wb");
  if (out == nullptr) return 1;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) return 1;
  return MoveFileExW(part.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count < 2) return 1;
  const std::wstring mode = args[1];
  int status = 1;
  if (mode == L"drives")
    status = Drives();
  else if (mode == L"codepage")
    status = CodePage();
  else if (mode == L"list" && count == 3)
    status = List(args[2]);
  else if (mode == L"register" && count == 3)
    status = Register(args[2]);
  else if (mode == L"record")
    status = Record(count - 2, args + 2);
  std::fflush(stdout);
  LocalFree(args);
  return status;
}
