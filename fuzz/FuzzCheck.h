#pragma once

#include <cstdio>
#include <cstdlib>

// A property of the code under test: when it fails, the fuzzer stops with
// the input, like any crash, after naming the property.
#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)
