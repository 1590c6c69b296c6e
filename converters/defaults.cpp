#include "defaults.h"

#include <cstring>
#include <memory>

#include "platform.h"

namespace ostrel {
namespace {

// The C library's perror form: text, ": ", the system's description.
void reportSystemError(FILE* err, const char* text, int errorNumber) {
    std::fprintf(err, "%s: %s\n", text, std::strerror(errorNumber));
}

}  // namespace

int copyDefaultsFile(const std::string& defaultsName, std::string& content, FILE* err) {
    platform::FileHandle file(platform::openRead(defaultsName));
    int errorNumber = file ? 0 : platform::lastErrorNumber();
    if (file) {
        const size_t start = content.size();
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, n);
        if (std::ferror(file.get())) {
            // A copy cut short would be taken for the whole file.
            errorNumber = platform::lastErrorNumber();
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

int writeOutputWithDefaults(const std::string& target, const std::optional<std::string>& defaultsName,
                            const OutputProducer& generate) {
    std::string defaults;
    if (defaultsName && copyDefaultsFile(*defaultsName, defaults) != 0) return 1;
    return writeProgramOutput(
        target,
        [&](TextSink& out) {
            out += defaults;
            generate(out);
        },
        {.newFileMode = std::nullopt, .fromDefaults = defaultsName.has_value()});
}

}  // namespace ostrel
