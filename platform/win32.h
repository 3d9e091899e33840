// The whole contract between the system and its operating system.
//
// On Windows this header includes the real system headers. On Linux it
// declares the subset of the Windows and C run-time API that the system calls,
// with the same names, types, constants and documented behaviour, implemented
// over Xlib and POSIX in platform/. Nothing outside this subset is declared.
#pragma once

#if defined(_WIN32)

// The system's own names (std::min, std::max) stay usable.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstdarg>

// The graphics library's TextRenderer::DrawText; nothing here draws text by
// the system's name of that call.
#undef DrawText

// ShellExecuteA answers once here, at the call: no answer comes later.
inline DWORD TavrelTakeLateShellAnswer(LPSTR, DWORD, INT*) { return 0; }
inline void TavrelSetLateShellAnswerWake(void (*)(void*), void*) {}

// Compares two names of one folder, in the program's narrow code page, in
// the order a folder's search lists them: negative when `a` comes first, 0
// for the same name, positive when `b` does (platform/win32/NameOrder.cpp:
// upper-cased UTF-16 units, as a disk's name index orders them).
int WINAPI TavrelCompareListedNames(LPCSTR a, DWORD aLength, LPCSTR b, DWORD bLength);
// Whether every folder's search lists in that order: not here, since a file
// system without a name index (or Wine's over another system's) lists in an
// order of its own.
inline BOOL TavrelSearchListsInNameOrder() { return FALSE; }

#else  // Linux

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Basic types. Widths follow Windows (LLP64): DWORD and LONG are 32-bit,
// WPARAM/LPARAM/LRESULT are pointer-sized.
#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef unsigned int UINT;
typedef int INT;
typedef char CHAR;
typedef WORD ATOM;
typedef std::size_t SIZE_T;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;
typedef char16_t WCHAR;  // a UTF-16 unit
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

typedef void* HANDLE;
// Distinct handle types, as with STRICT on Windows.
#define TAVREL_DECLARE_HANDLE(name) \
  struct name##__;                  \
  typedef struct name##__* name
TAVREL_DECLARE_HANDLE(HWND);
TAVREL_DECLARE_HANDLE(HINSTANCE);
TAVREL_DECLARE_HANDLE(HICON);
TAVREL_DECLARE_HANDLE(HBRUSH);
TAVREL_DECLARE_HANDLE(HMENU);
TAVREL_DECLARE_HANDLE(HDC);
TAVREL_DECLARE_HANDLE(HDROP);
#undef TAVREL_DECLARE_HANDLE
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef void* HGDIOBJ;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))

// ---------------------------------------------------------------------------
// Error codes (GetLastError), Windows' own numbers.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_NOT_READY 21L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_BAD_NETPATH 53L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_NO_ASSOCIATION 1155L
#define ERROR_DDE_FAIL 1156L
#define ERROR_DLL_NOT_FOUND 1157L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_INVALID_NAME 123L
#define ERROR_NOT_FOUND 1168L
#define ERROR_OPERATION_ABORTED 995L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_DIRECTORY 267L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_DC_NOT_FOUND 1425L
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_GEN_FAILURE 31L
#define ERROR_NETNAME_DELETED 64L
#define ERROR_DISK_FULL 112L
#define ERROR_SEM_TIMEOUT 121L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BUSY 170L
#define ERROR_IO_DEVICE 1117L
#define ERROR_DEVICE_NOT_CONNECTED 1167L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_CANT_RESOLVE_FILENAME 1921L
#define ERROR_NOTIFY_ENUM_DIR 1022L
#define ERROR_NOT_ENOUGH_QUOTA 1816L

// ---------------------------------------------------------------------------
// Geometry and messages.
struct POINT {
  LONG x;
  LONG y;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_DROPFILES 0x0233
#define WM_USER 0x0400

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// ---------------------------------------------------------------------------
// Window classes and windows.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

#define CS_CLASSDC 0x0040

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L

#define CW_USEDEFAULT (static_cast<int>(0x80000000))

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define WHITE_BRUSH 0

// GetDeviceCaps indices.
#define HORZRES 8
#define VERTRES 10

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc);
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI DestroyWindow(HWND hwnd);
BOOL WINAPI ShowWindow(HWND hwnd, int cmdShow);
BOOL WINAPI UpdateWindow(HWND hwnd);
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
void WINAPI PostQuitMessage(int exitCode);
// Waits until this thread has a message to peek (posted, sent by another
// thread, or made from the X connection's events) or `milliseconds` pass.
// This layer takes no handles (`count` must be 0) and any wake mask; a
// message already queued answers at once. WAIT_OBJECT_0 for a message,
// WAIT_TIMEOUT, or WAIT_FAILED (ERROR_INVALID_PARAMETER).
#define QS_ALLINPUT 0x04FFu
DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask);
LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text);
BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
HWND WINAPI GetDesktopWindow();
HDC WINAPI GetDC(HWND hwnd);
int WINAPI GetDeviceCaps(HDC dc, int index);
// The dots an inch of the screen, 96 a unit of its scale: TAVREL_SCALE when
// set (1 to 8), else GDK_SCALE (a whole number), else the X server's Xft.dpi
// resource rounded to a quarter unit (at least 96), else 96. One value for
// the process and all its windows; GetDpiForWindow answers 0 for a handle
// that names no window.
UINT WINAPI GetDpiForSystem();
UINT WINAPI GetDpiForWindow(HWND hwnd);
int WINAPI ReleaseDC(HWND hwnd, HDC dc);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
HGDIOBJ WINAPI GetStockObject(int index);

// Pointer input: the longest time, in milliseconds, between the two clicks
// of a double click. 500, Windows' default; there is no setting to change it.
UINT WINAPI GetDoubleClickTime();

// Dropped files.
void WINAPI DragAcceptFiles(HWND hwnd, BOOL accept);
UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
void WINAPI DragFinish(HDROP drop);

// ---------------------------------------------------------------------------
// Errors, threads and waiting.
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);

// The system's words for an error code: FORMAT_MESSAGE_FROM_SYSTEM, with or
// without FORMAT_MESSAGE_IGNORE_INSERTS (only ERROR_MR_MID_NOT_FOUND's text
// has inserts, and they stay as they are), writes
// Windows' own English text for each error code above, ending in "\r\n" as
// there, into `buffer` of `size` characters and returns its length without
// the terminator. `languageId` 0 or any English one. Fails with 0 and the
// error set: ERROR_MR_MID_NOT_FOUND for a code without text,
// ERROR_RESOURCE_LANG_NOT_FOUND for another language,
// ERROR_INSUFFICIENT_BUFFER when the text does not fit, and
// ERROR_INVALID_PARAMETER for a null buffer or any other flag (another
// source, an allocated buffer, a line width).
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                            va_list* arguments);
void WINAPI Sleep(DWORD milliseconds);

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
BOOL WINAPI TerminateThread(HANDLE thread, DWORD exitCode);
// Cancels the synchronous call the thread is in, if it is one that can be
// cancelled (FindFirstFileA's reading of the folder); that call fails with
// ERROR_OPERATION_ABORTED. FALSE with ERROR_NOT_FOUND when there is none.
BOOL WINAPI CancelSynchronousIo(HANDLE thread);
// The calling process: a pseudo-handle, ((HANDLE)-1) as on Windows, that
// needs no closing.
HANDLE WINAPI GetCurrentProcess(void);
// Ends the process at once with `exitCode`: no atexit handler, no static
// destructor and no other thread runs on. Only the calling process can be
// ended here; any other handle fails with ERROR_INVALID_HANDLE.
BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode);
BOOL WINAPI CloseHandle(HANDLE handle);

// ---------------------------------------------------------------------------
// Files. Paths are narrow text in the system code page (UTF-8 here), in
// drive form ("C:\dir\name"); platform/ maps drive letters to Linux folders.
#define MAX_PATH 260

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// A Linux name holds up to 255 bytes; each backslash in it is reported as
// U+F05C (three bytes), and no name is reported longer than three times its
// own length, so the name field is wider than MAX_PATH here.
#define TAVREL_FIND_NAME_MAX 768

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[TAVREL_FIND_NAME_MAX];
  CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

DWORD WINAPI GetFileAttributesA(LPCSTR path);
HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL WINAPI FindClose(HANDLE find);
DWORD WINAPI GetLogicalDrives();

// ---------------------------------------------------------------------------
// Change notification: one folder's entries, over inotify. Neither call
// watches a folder's subtree here (watchSubtree TRUE fails with
// ERROR_INVALID_PARAMETER). Where no watch can be set, the call fails with
// ERROR_NOT_ENOUGH_QUOTA (the user's watches are used up),
// ERROR_TOO_MANY_OPEN_FILES (no more watching instances or file
// descriptors) or ERROR_INVALID_FUNCTION (a file system without
// notifications); the folder can still be listed.
#define FILE_NOTIFY_CHANGE_FILE_NAME 0x00000001u
#define FILE_NOTIFY_CHANGE_DIR_NAME 0x00000002u
#define FILE_NOTIFY_CHANGE_ATTRIBUTES 0x00000004u
#define FILE_NOTIFY_CHANGE_SIZE 0x00000008u
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010u
#define FILE_NOTIFY_CHANGE_LAST_ACCESS 0x00000020u
#define FILE_NOTIFY_CHANGE_CREATION 0x00000040u
#define FILE_NOTIFY_CHANGE_SECURITY 0x00000100u

// A handle that WaitForSingleObject finds signalled once a change that
// `filter` names happened in the folder after the handle was made or after
// the last FindNextChangeNotification (a change meanwhile signals it again at
// once). The folder itself deleted or moved away from its path also signals
// it, and FindNextChangeNotification then fails with ERROR_ACCESS_DENIED.
// INVALID_HANDLE_VALUE on failure.
HANDLE WINAPI FindFirstChangeNotificationA(LPCSTR path, BOOL watchSubtree, DWORD filter);
BOOL WINAPI FindNextChangeNotification(HANDLE change);
BOOL WINAPI FindCloseChangeNotification(HANDLE change);

// CreateFileA opens folders only, for ReadDirectoryChangesW: an existing
// folder (OPEN_EXISTING) with FILE_FLAG_BACKUP_SEMANTICS, any access and
// sharing; anything else fails with ERROR_INVALID_PARAMETER, a file with
// ERROR_DIRECTORY. CloseHandle closes it; a ReadDirectoryChangesW waiting on
// it in another thread then fails with ERROR_OPERATION_ABORTED.
#define GENERIC_READ 0x80000000u
#define FILE_LIST_DIRECTORY 0x00000001u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define OPEN_EXISTING 3u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
HANDLE WINAPI CreateFileA(LPCSTR path, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                          DWORD disposition, DWORD flags, HANDLE templateFile);

#define FILE_ACTION_ADDED 0x00000001u
#define FILE_ACTION_REMOVED 0x00000002u
#define FILE_ACTION_MODIFIED 0x00000003u
#define FILE_ACTION_RENAMED_OLD_NAME 0x00000004u
#define FILE_ACTION_RENAMED_NEW_NAME 0x00000005u

// One change: the entry's name in UTF-16 as the folder search lists it (a
// backslash of a Linux name as U+F05C, see platform/ListedName.h; each byte
// that is not part of valid UTF-8 as the unit U+DC00 + byte), FileNameLength
// bytes long, not terminated. The next record starts NextEntryOffset bytes
// further on (0 for the last); records start on DWORD boundaries.
struct FILE_NOTIFY_INFORMATION {
  DWORD NextEntryOffset;
  DWORD Action;
  DWORD FileNameLength;
  WCHAR FileName[1];
};
typedef FILE_NOTIFY_INFORMATION* PFILE_NOTIFY_INFORMATION;

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;
typedef void(CALLBACK* LPOVERLAPPED_COMPLETION_ROUTINE)(DWORD error, DWORD bytes, LPOVERLAPPED overlapped);

// The synchronous form only (`overlapped` and `completion` null, otherwise
// ERROR_INVALID_PARAMETER): waits until the folder has changes that `filter`
// names and writes as many records as fit into `buffer` (DWORD-aligned);
// the rest waits for the next call. Changes count from CreateFileA on.
// Created, deleted and renamed entries come as ADDED, REMOVED and the pair
// RENAMED_OLD_NAME, RENAMED_NEW_NAME; an entry moved in from another folder
// is ADDED, one moved out REMOVED; content, size, time and attribute
// changes are MODIFIED (FILE_NOTIFY_CHANGE_LAST_ACCESS reports nothing
// here). When changes were lost (the system's queue overflowed, or the next
// record does not fit `buffer` at all), the call answers TRUE with
// *bytesReturned 0 and the error ERROR_NOTIFY_ENUM_DIR: the caller lists the
// folder again. Once the folder itself is deleted or moved away from its
// path, the changes before that are delivered and then each call fails with
// ERROR_ACCESS_DENIED. CancelSynchronousIo and CloseHandle of the folder
// end a waiting call with ERROR_OPERATION_ABORTED.
BOOL WINAPI ReadDirectoryChangesW(HANDLE directory, LPVOID buffer, DWORD bufferLength, BOOL watchSubtree, DWORD filter,
                                  LPDWORD bytesReturned, LPOVERLAPPED overlapped,
                                  LPOVERLAPPED_COMPLETION_ROUTINE completion);

// The shell's verbs: "open" starts the default program for the file. The
// result is above 32 on success, otherwise one of the SE_ERR_ codes.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31
#define SE_ERR_DLLNOTFOUND 32
HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                               INT showCmd);
// The opener runs on after ShellExecuteA has answered, and may fail then
// (no program for the file's type, or the file gone by the time it looks).
// Such a late answer is kept for the thread that called ShellExecuteA; this
// takes the oldest without waiting. 0 when there is none; otherwise the
// length of the file's text as it was given to ShellExecuteA, and when
// `size` is more than that, the text is copied into `file`, `*code` is the
// SE_ERR_ code the call would have answered had it known, and the answer is
// taken; with less room nothing is copied or taken.
DWORD WINAPI TavrelTakeLateShellAnswer(LPSTR file, DWORD size, INT* code);
// From now on `wake(context)` is called, on another thread, each time a late
// answer is kept for the calling thread; a null `wake` ends that, and once
// this call has returned the one before is not called any more. `wake` must
// not call the shell's functions.
void WINAPI TavrelSetLateShellAnswerWake(void (*wake)(void*), void* context);

// Compares two names of one folder as listings give them (a backslash of
// the Linux name as U+F05C, see FindFirstFileA) in the order the folder's
// search lists them: negative when `a` comes first, 0 for the same name,
// positive when `b` does. Not a Windows call: what the program needs to keep
// a listing's order as the folder changes.
int WINAPI TavrelCompareListedNames(LPCSTR a, DWORD aLength, LPCSTR b, DWORD bLength);
// Whether every folder's search lists in that order: always, here
// (FindFirstFileA sorts each folder's names).
inline BOOL TavrelSearchListsInNameOrder() { return TRUE; }

// ---------------------------------------------------------------------------
// COM. There is none here: a thread has nothing to initialise, and the
// calls succeed.
typedef LONG HRESULT;
#define S_OK ((HRESULT)0)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
inline HRESULT WINAPI CoInitializeEx(LPVOID, DWORD) { return S_OK; }
inline void WINAPI CoUninitialize() {}

// ---------------------------------------------------------------------------
// C run-time names of the Windows CRT.
// The time fields carry a 32 suffix here because glibc defines st_atime and
// its siblings as macros; the system reads only st_size.
struct _stat32 {
  std::uint32_t st_dev;
  std::uint16_t st_ino;
  std::uint16_t st_mode;
  std::int16_t st_nlink;
  std::int16_t st_uid;
  std::int16_t st_gid;
  std::uint32_t st_rdev;
  std::int32_t st_size;
  std::int32_t st_atime32;
  std::int32_t st_mtime32;
  std::int32_t st_ctime32;
};

// _access modes: 0 existence, 2 write, 4 read, 6 both.
int _access(const char* path, int mode);
int _stat32(const char* path, struct _stat32* buffer);
int _mkdir(const char* path);
// Opens a stream on a drive path; 0 on success, an errno value otherwise.
int fopen_s(FILE** stream, const char* path, const char* mode);
// Windows semantics: writes at most count characters; returns their number
// when the whole text fit, otherwise -1 (and the text is not terminated).
int _vsnprintf(char* buffer, std::size_t count, const char* format, va_list args);

// ---------------------------------------------------------------------------
// Text in the system's code page and in UTF-16. The system's narrow code page
// (CP_ACP) is UTF-8 here, so both code pages below are UTF-8. Each ill-formed
// sequence (or lone surrogate) becomes U+FFFD, unless MB_ERR_INVALID_CHARS
// (WC_ERR_INVALID_CHARS) is given, which fails the call instead. A length of
// -1 takes the text up to and including its terminating NUL; a destination
// size of 0 asks for the size needed. Results count characters of the
// destination; 0 is failure, with the error set.
typedef BOOL* LPBOOL;

#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideSize);
// For UTF-8, defaultChar and usedDefaultChar must be null.
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int length, LPSTR text, int textSize,
                               LPCSTR defaultChar, LPBOOL usedDefaultChar);

// ---------------------------------------------------------------------------
// The program's entry point, defined by the application; platform/ provides
// main(), which calls it with the module instance, no previous instance, the
// command line and SW_SHOWDEFAULT.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCmd);

#endif  // Linux
