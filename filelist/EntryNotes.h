#pragma once

class CFileItem;

// What an entry tells the file list that holds it, if one does: the entry's
// rectangle changed; its highlight's colour changed; something else about
// its subtree changed that the list's index cannot follow. The entry's
// setters (FileItem.cpp) call them; they are defined with the list
// (FileItemArray.cpp, CFileItemArray::NoteMoved and the others), so the
// entry does not need to know the list.
void NoteEntryMoved(CFileItem& entry);
void NoteEntryLit(CFileItem& entry);
void NoteEntryChanged(CFileItem& entry);
