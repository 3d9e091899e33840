#pragma once

#include <list>
#include <string>

#include "platform/win32.h"

// Appends the paths of `drop` to `files`, in the order the system reports
// them. Returns the number of strings in `files` afterwards, or -1 when a
// path's length changed between its two queries (the paths appended before
// stay). Does not release the drop.
int QueryDropFiles(HDROP drop, std::list<std::string>& files);
