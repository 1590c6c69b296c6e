// SPDX-License-Identifier: MIT
#include "defaults.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "output_platform.h"

namespace ostrel {
namespace {

// The C library's perror form: text, ": ", the system's description.
void reportSystemError(FILE* err, const char* text, int errorNumber) {
    std::fprintf(err, "%s: %s\n", text, std::strerror(errorNumber));
}

}  // namespace

int copyDefaultsFile(const std::string& defaultsName, std::string& content, FILE* err) {
    struct Closer {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<FILE, Closer> file(outputplatform::openPlainFile(defaultsName));
    int errorNumber = file ? 0 : errno;
    if (file) {
        const size_t start = content.size();
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, n);
        if (std::ferror(file.get())) {
            // A copy cut short would be taken for the whole file.
            errorNumber = errno;
            content.resize(start);
            file.reset();
        }
    }
    if (!file) {
        reportSystemError(err, "Orig. file not found!", errorNumber);
        return -1;
    }
    return 0;
}

void reportDestinationFailure(int errorNumber, FILE* err) {
    reportSystemError(err, "Can't create dest. file!", errorNumber);
}

}  // namespace ostrel
