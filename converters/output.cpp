#include "output.h"

#include <cerrno>
#include <charconv>

#include "defaults.h"
#include "platform.h"

namespace ostrel {

OutputResult writeOutputFile(const std::string& name, std::string_view content,
                             std::optional<unsigned> newFileMode) {
    // A symbolic link stays a link: the file it points to is replaced.
    const std::string target = platform::resolveLinks(name);
    // A file made read-only is not ours to replace, as it would not have
    // been ours to overwrite.
    if (platform::isWriteProtected(target)) return {OutputFailure::Create, EACCES};
    // An existing target keeps its mode; a new one gets fopen's, or the caller's.
    std::optional<unsigned> existing = platform::fileMode(target);
    const unsigned mode = existing ? *existing : newFileMode ? *newFileMode : platform::defaultNewFileMode();

    // Past the file size limit a write must fail and be reported, not end
    // the process with the temporary file left behind.
    platform::ignoreFileSizeSignal();
    std::optional<platform::TempFile> temp = platform::createTempBeside(target);
    if (!temp) return {OutputFailure::Create, platform::lastErrorNumber()};
    if (existing) platform::copyOwner(temp->file, target);

    // Every step runs only while the ones before it succeeded; the first
    // failure's errno is the one reported.
    bool ok = platform::setFileMode(temp->file, mode);
    if (ok && !content.empty()) ok = std::fwrite(content.data(), 1, content.size(), temp->file) == content.size();
    if (ok) ok = std::fflush(temp->file) == 0 && !std::ferror(temp->file);
    int errorNumber = ok ? 0 : platform::lastErrorNumber();
    if (std::fclose(temp->file) != 0 && ok) {
        ok = false;
        errorNumber = platform::lastErrorNumber();
    }
    if (ok && !platform::replaceFile(temp->path, target)) {
        ok = false;
        errorNumber = platform::lastErrorNumber();
    }
    if (!ok) {
        platform::removeNative(temp->path);
        return {OutputFailure::Write, errorNumber};
    }
    return {};
}

int writeProgramOutput(const std::string& target, std::string_view content, const OutputOptions& options,
                       FILE* out, FILE* err) {
    OutputResult result = writeOutputFile(target, content, options.newFileMode);
    if (result.ok()) return 0;
    if (options.fromDefaults && result.failure == OutputFailure::Create)
        reportDestinationFailure(result.errorNumber, err);
    std::fprintf(out, "Could not write %s\n", target.c_str());
    return 1;
}

void appendNumber(std::string& out, uint32_t number) {
    char buffer[16];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    out.append(buffer, end);
}

void appendAddress(std::string& out, const Address* address) {
    static const Address none;
    const Address& a = address ? *address : none;
    appendNumber(out, a.zone);
    out += ':';
    appendNumber(out, a.net);
    out += '/';
    appendNumber(out, a.node);
    out += '.';
    appendNumber(out, a.point);
}

}  // namespace ostrel
