#include "program.h"

#include <cstdio>
#include <new>

namespace ostrel {

int runProgram(int (*body)(int argc, char** argv), int argc, char** argv) {
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fputs("Out of memory!\n", stderr);
        return 1;
    }
}

}  // namespace ostrel
