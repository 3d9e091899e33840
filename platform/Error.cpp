/*
 * Keeps a last-error code for each thread and turns such codes into English text. SetLastError and
 * GetLastError write and read the calling thread's code directly, while FormatMessageA looks up
 * the code it is given in a fixed table and copies the text into the caller's buffer. Its failures
 * go through Fail, which overwrites that same per-thread code, so a caller must fetch the code it
 * wants described before asking for the text. The table is constant and the code is thread-local,
 * so nothing here takes a lock.
 */
#include "platform/win32.h"

#include <cstring>

namespace {
// Each thread has its own last error, as on Windows.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// One row of the table below. The text is a string literal that lives as long as the program,
// stored without a line break because FormatMessageA appends one.
struct SystemMessage {
  DWORD code;
  const char* text;
};

// Windows' English texts for the codes this layer and the system use.
constexpr SystemMessage kSystemMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_NO_ASSOCIATION, "No application is associated with the specified file for this operation."},
    {ERROR_DDE_FAIL, "An error occurred in sending the command to the application."},
    {ERROR_DLL_NOT_FOUND, "One of the library files needed to run this application cannot be found."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class."},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
    {ERROR_CLASS_HAS_WINDOWS, "Class still has open windows."},
    {ERROR_DC_NOT_FOUND, "Invalid device context (DC) handle."},
    {ERROR_RESOURCE_LANG_NOT_FOUND, "The specified resource language ID cannot be found in the image file."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_NETNAME_DELETED, "The specified network name is no longer available."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
    {ERROR_NOTIFY_ENUM_DIR,
     "A notify change request is being completed and the information is not being returned in the caller's buffer. "
     "The caller now needs to enumerate the files to find the changes."},
    {ERROR_NOT_ENOUGH_QUOTA, "Not enough quota is available to process this command."},
    // Its inserts stay as they are, as with FORMAT_MESSAGE_IGNORE_INSERTS.
    {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for message number 0x%1 in the message file for %2."},
};

constexpr DWORD kLanguageNeutral = 0;
// The low ten bits of a language ID name the primary language and the bits above them the regional
// variant: 0x0409 and 0x0809 both leave 0x09, English.
constexpr DWORD kPrimaryLanguageMask = 0x3ff;
constexpr DWORD kLanguageEnglish = 0x09;

// Records the error and yields 0, so a failing path can do both in one return statement. 0 cannot
// be mistaken for success, because a successful result counts at least the two characters of the
// line break.
DWORD Fail(DWORD error) {
  t_lastError = error;
  return 0;
}
}  // namespace

// Reading does not reset the code; it stays until this thread stores another.
DWORD WINAPI GetLastError() { return t_lastError; }

void WINAPI SetLastError(DWORD error) { t_lastError = error; }

// Arguments are checked in the order flags and buffer, language, message, and the first failure
// decides the code. The buffer is written only once all checks have passed, and success leaves the
// last error as it was.
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                            va_list*) {
  // Clearing the ignore-inserts bit first makes it optional; the rest must be exactly the system
  // flag. A request for an allocated buffer or another message source is therefore refused.
  if ((flags & ~static_cast<DWORD>(FORMAT_MESSAGE_IGNORE_INSERTS)) != FORMAT_MESSAGE_FROM_SYSTEM || !buffer) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (languageId != kLanguageNeutral && (languageId & kPrimaryLanguageMask) != kLanguageEnglish) {
    return Fail(ERROR_RESOURCE_LANG_NOT_FOUND);
  }
  // A linear search in which the first row with the code wins, so a second row for the same code
  // would never be reached.
  for (const SystemMessage& message : kSystemMessages) {
    if (message.code != messageId) continue;
    const std::size_t length = std::strlen(message.text);
    // "Access is denied." has 17 characters, so it needs a size of 20 and returns 19; a size of 19
    // fails, and no truncated text is given.
    if (length + 3 > size) return Fail(ERROR_INSUFFICIENT_BUFFER);  // the line break and the terminator
    std::memcpy(buffer, message.text, length);
    // Three bytes take in the literal's own terminator, which ends the string; the returned length
    // leaves it out.
    std::memcpy(buffer + length, "\r\n", 3);
    return static_cast<DWORD>(length + 2);
  }
  return Fail(ERROR_MR_MID_NOT_FOUND);
}
