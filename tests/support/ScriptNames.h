#pragma once

#include <string>
#include <vector>

namespace tavrel::test {

// File names in several scripts, each ending in `extension`: the end-to-end
// tests of both builds list the same folder of them, so that their
// screenshots can be set side by side.
inline std::vector<std::string> ScriptNames(const std::string& extension) {
  const char* const stems[] = {
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",  // Ελληνικά (Greek)
      "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",                          // مرحبا (Arabic)
      "party \xF0\x9F\x8E\x89",                                            // an emoji outside the BMP
      "Cafe\xCC\x81",                                                      // e and a combining acute
      "\xE3\x83\xA1\xE3\x83\xA2",                                          // メモ (Japanese)
      // תמונות、חדשים: a right-to-left run drawn from two faces (the comma from the CJK one)
      "\xD7\xAA\xD7\x9E\xD7\x95\xD7\xA0\xD7\x95\xD7\xAA\xE3\x80\x81\xD7\x97\xD7\x93\xD7\xA9\xD7\x99\xD7\x9D",
  };
  std::vector<std::string> names;
  for (const char* stem : stems) names.push_back(stem + extension);
  return names;
}

}  // namespace tavrel::test
