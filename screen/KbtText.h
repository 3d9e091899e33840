#pragma once

// A plain text object of the library that holds and draws nothing; the
// explorer only constructs and destroys one.
class CKbtText {
 public:
  CKbtText();
  ~CKbtText();
};
