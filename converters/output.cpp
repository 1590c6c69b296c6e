#include "output.h"

#include <cerrno>
#include <charconv>
#include <new>

#include "defaults.h"
#include "output_platform.h"

namespace ostrel {

TextSink::TextSink(size_t capacity)
    : buffer_(new char[capacity]), next_(buffer_.get()), end_(buffer_.get() + capacity) {}

TextSink::~TextSink() = default;

void TextSink::drain() {
    if (next_ != buffer_.get()) take(buffer_.get(), static_cast<size_t>(next_ - buffer_.get()));
    next_ = buffer_.get();
}

void TextSink::appendLong(const char* data, size_t size) {
    drain();
    if (size > static_cast<size_t>(end_ - next_)) {
        take(data, size);   // larger than the whole buffer: straight through
        return;
    }
    std::memcpy(next_, data, size);
    next_ += size;
}

namespace {

// The output file's sink. After the first failed write it writes nothing
// more and keeps that failure's errno.
class FileSink final : public TextSink {
public:
    explicit FileSink(FILE* file) : TextSink(kBufferSize), file_(file) {}
    bool failed() const { return failed_; }
    int errorNumber() const { return errorNumber_; }

private:
    static constexpr size_t kBufferSize = 256 * 1024;

    void take(const char* data, size_t size) override {
        if (failed_) return;
        if (std::fwrite(data, 1, size, file_) != size) {
            failed_ = true;
            errorNumber_ = errno;
        }
    }

    FILE* file_;
    bool failed_ = false;
    int errorNumber_ = 0;
};

// Fills the file through a sink and closes it; the first failure is the one
// reported. A producer that runs out of memory is a failed write.
OutputResult writeAndClose(FILE* file, const OutputProducer& produce) {
    OutputResult result;
    try {
        FileSink sink(file);
        produce(sink);
        sink.flush();
        if (sink.failed()) result = {OutputFailure::Write, sink.errorNumber()};
    } catch (const std::bad_alloc&) {
        result = {OutputFailure::Write, ENOMEM};
    }
    if (result.ok() && (std::fflush(file) != 0 || std::ferror(file)))
        result = {OutputFailure::Write, errno};
    if (std::fclose(file) != 0 && result.ok()) result = {OutputFailure::Write, errno};
    return result;
}

// A device or a pipe is written straight into: a file renamed over it would
// take the device's place.
OutputResult writeInPlace(const std::string& target, const OutputProducer& produce) {
    FILE* file = outputplatform::openSpecialForWrite(target);
    if (!file) return {OutputFailure::Create, errno};
    return writeAndClose(file, produce);
}

}  // namespace

OutputResult writeOutputFile(const std::string& name, const OutputProducer& produce,
                             std::optional<unsigned> newFileMode) {
    // A symbolic link stays a link: the file it points to is replaced.
    const std::string target = outputplatform::resolveLinks(name);
    // A file made read-only is not ours to replace, as it would not have
    // been ours to overwrite.
    if (const int protection = outputplatform::writeProtection(target)) return {OutputFailure::Create, protection};
    if (outputplatform::isSpecialFile(target)) return writeInPlace(target, produce);
    // An existing target keeps its mode; a new one gets fopen's, or the caller's.
    std::optional<unsigned> existing = outputplatform::fileMode(target);
    const unsigned mode = existing ? *existing : newFileMode ? *newFileMode : outputplatform::defaultNewFileMode();

    // Past the file size limit a write must fail and be reported, not end
    // the process with the temporary file left behind.
    outputplatform::ignoreFileSizeSignal();
    std::optional<outputplatform::TempFile> temp = outputplatform::createTempBeside(target);
    if (!temp) return {OutputFailure::Create, errno};
    if (existing) outputplatform::copyOwner(temp->file, target);

    // Every step runs only while the ones before it succeeded; the first
    // failure's errno is the one reported. A half-written file is no output:
    // it goes, and the old one stays.
    OutputResult result;
    if (!outputplatform::setFileMode(temp->file, mode)) {
        result = {OutputFailure::Write, errno};
        std::fclose(temp->file);
    } else {
        result = writeAndClose(temp->file, produce);
    }
    if (result.ok() && !outputplatform::replaceFile(temp->path, target))
        result = {OutputFailure::Write, errno};
    if (!result.ok()) outputplatform::removeNative(temp->path);
    return result;
}

OutputResult writeOutputFile(const std::string& target, std::string_view content,
                             std::optional<unsigned> newFileMode) {
    return writeOutputFile(target, [content](TextSink& sink) { sink.append(content); }, newFileMode);
}

int writeProgramOutput(const std::string& target, const OutputProducer& produce, const OutputOptions& options,
                       FILE* out, FILE* err) {
    OutputResult result = writeOutputFile(target, produce, options.newFileMode);
    if (result.ok()) return 0;
    if (options.fromDefaults && result.failure == OutputFailure::Create)
        reportDestinationFailure(result.errorNumber, err);
    std::fprintf(out, "Could not write %s\n", target.c_str());
    return 1;
}

int writeProgramOutput(const std::string& target, std::string_view content, const OutputOptions& options,
                       FILE* out, FILE* err) {
    return writeProgramOutput(target, [content](TextSink& sink) { sink.append(content); }, options, out, err);
}

void appendNumber(TextSink& out, uint32_t number) {
    char buffer[16];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    out.append(buffer, static_cast<size_t>(end - buffer));
}

void appendAddress(TextSink& out, const Address* address) {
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
