/*
 * Asks the drop for its file count, then fetches each path with two queries, one for the length
 * and one for the text.
 */
#include "host/QueryDropFiles.h"

#include "host/QuorCharbuf.h"

int QueryDropFiles(HDROP drop, std::list<std::string>& files) {
  const int count = static_cast<int>(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0));
  if (count <= 0) return static_cast<int>(files.size());

  for (int i = 0; i < count; ++i) {
    const UINT index = static_cast<UINT>(i);
    const UINT length = DragQueryFileA(drop, index, nullptr, 0);
    // The length excludes the terminator, so a 10-character path gets an 11-byte buffer.
    CQuorCharbuf buffer(static_cast<std::size_t>(length) + 1);
    const UINT copied = DragQueryFileA(drop, index, buffer.Data(), static_cast<UINT>(buffer.Length()));
    if (copied != length) return -1;
    files.emplace_back(buffer.Data());
  }
  return static_cast<int>(files.size());
}
