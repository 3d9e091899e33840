#pragma once

#include "controls/ControlArray.h"
#include "filelist/FileItem.h"

// The file list: owns the explorer's entries by value and makes each its
// child, so the tree frames, draws and hit-tests them. It does no layout; the
// screen places each entry as it adds it and moves the list as a whole to
// scroll. Frame thread only.
class CFileItemArray : public tov::CControlArray<CFileItem> {
 public:
  static constexpr const char* kTypeName = "CFileItemArray";

  CFileItemArray() { m_typeName = kTypeName; }
};
