// The order in which directory searches deliver a folder's entries: that of
// a disk's name index, where names compare as their upper-cased characters,
// one 16-bit unit after another. Two names with equal keys ("a" and "A") go
// in the order of their bytes, so the order is total and the same on every
// run. Linux-only; Files.cpp sorts its searches with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Appends to `key` the sort key of a Linux name as listings report it (a
// backslash counts as U+F05C, which takes its place there): the name decoded
// from UTF-8, each character of the Basic Multilingual Plane upper-cased by
// the simple case mapping (characters beyond it are left alone), re-encoded
// unit by unit so that the byte order of keys (memcmp, shorter first) is the
// order of the upper-cased names' UTF-16 units. A byte that is not part of a
// valid UTF-8 sequence stands for the unit U+DC00 + byte (U+DC80..U+DCFF), so
// such names sort among the surrogates, after U+D7FF and before U+E000. Keys
// hold no zero byte.
void TavrelAppendNameKey(std::string_view name, std::string& key);

// The simple upper-case mapping of one character of the Basic Multilingual
// Plane (the character itself when it has no upper case).
char16_t TavrelUpcase(char16_t c);

// A folder's names, gathered and then put in search order: "." and ".."
// first (in that order), then every other name by its key, equal keys by the
// names' bytes. Each name carries one byte of the caller's (a d_type, say).
// The names are copied in; Sort computes nothing twice and compares keys
// eight bytes at a time, so it stays close to the cost of reading the folder.
class TavrelNameList {
 public:
  // `name` holds no zero byte.
  void Add(std::string_view name, unsigned char tag);
  void Sort();
  // Sort, asking `stopped` after about every `every` names handled: false
  // when it answered true (the order is then unfinished).
  bool Sort(std::size_t every, const std::function<bool()>& stopped);

  std::size_t size() const { return m_items.size(); }
  // The i-th name (NUL-terminated, valid until the list changes) and its tag.
  const char* Name(std::size_t i) const { return m_records.data() + m_items[i].at + m_items[i].keyLength + 1; }
  unsigned char Tag(std::size_t i) const { return m_items[i].tag; }

 private:
  // One name as a record in m_records: its key, a zero byte, the name, a zero
  // byte. Keys hold no zero byte, so comparing two records byte by byte
  // compares the keys and then, for equal keys, the names; and no record is
  // the start of another, so that padding records with zero bytes changes no
  // comparison.
  struct Item {
    std::uint64_t word;       // record bytes [depth, depth + 8) while sorting
    std::size_t at;           // where the record starts
    std::uint16_t length;     // the whole record, both zero bytes included
    std::uint16_t keyLength;  // the key's bytes, without its zero byte
    unsigned char tag;
    unsigned char rank;  // 0 for ".", 1 for "..", 2 for every other name
  };
  bool SortFrom(std::size_t first, std::size_t last, std::size_t depth);
  bool SortByWord(std::size_t first, std::size_t last);

  // While Sort runs: how often to ask m_stopped (0: never) and how many names until the next time.
  std::size_t m_every = 0;
  std::size_t m_untilCheck = 0;
  const std::function<bool()>* m_stopped = nullptr;
  bool Stopped(std::size_t handled);

  std::string m_records;
  std::vector<Item> m_items;
};
