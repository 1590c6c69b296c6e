#include "program.h"

#include <cstdio>
#include <new>

#include "output_platform.h"

namespace ostrel {

int runProgram(int (*body)(int argc, char** argv), int argc, char** argv) {
    // A reader that quits or a file size limit, met by the output or by a
    // log on standard output, is a failed write to report, not the end of
    // the program (with a temporary file left behind).
    outputplatform::ignoreWriteSignals();
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fputs("Out of memory!\n", stderr);
        return 1;
    }
}

}  // namespace ostrel
