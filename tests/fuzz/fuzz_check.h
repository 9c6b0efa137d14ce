// A property a fuzz target checks on every input. A broken property aborts, which both libFuzzer
// and the corpus replay report as a failure with the message on standard error.
#pragma once

#include <cstdio>
#include <cstdlib>

#define ZARVI_FUZZ_CHECK(condition)                                                        \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: fuzz property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)
