#pragma once
// What the fuzz targets share: a check that stops the run loudly (libFuzzer and the replay both
// report an abort as a crash with the input that caused it).
#include <cstdio>
#include <cstdlib>

#define KAVRO_FUZZ_CHECK(condition)                                                                          \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);         \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
