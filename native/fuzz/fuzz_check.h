#pragma once
// What a fuzz target asserts: a broken rule prints its text and stops the run
// with a crash that libFuzzer records with its input.

#include <cstdio>
#include <cstdlib>

#define FUZZ_REQUIRE(cond)                                                         \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "%s:%d: rule broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)
