// SPDX-License-Identifier: MIT
#include "output.h"

#include <cerrno>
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

void TextSink::makeRoom(size_t size) {
    drain();
    if (size <= static_cast<size_t>(end_ - next_)) return;
    // Only a piece larger than the whole buffer gets here: a larger buffer.
    buffer_.reset(new char[size]);
    next_ = buffer_.get();
    end_ = next_ + size;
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

// The output's sink: straight into a descriptor, the buffer being the
// sink's own. After the first failed write it writes nothing more and keeps
// that failure's errno.
class DescriptorSink final : public TextSink {
public:
    explicit DescriptorSink(int descriptor) : TextSink(kBufferSize), descriptor_(descriptor) {}
    int errorNumber() const { return errorNumber_; }

private:
    static constexpr size_t kBufferSize = 256 * 1024;

    void take(const char* data, size_t size) override {
        if (failed()) return;
        if (!outputplatform::writeAll(descriptor_, data, size)) {
            markFailed();
            errorNumber_ = errno;
        }
    }

    int descriptor_;
    int errorNumber_ = 0;
};

// Writes the whole text into the descriptor. A producer that runs out of
// memory is a failed write.
OutputResult fill(int descriptor, const OutputProducer& produce) {
    try {
        DescriptorSink sink(descriptor);
        produce(sink);
        sink.flush();
        if (sink.failed()) return {OutputFailure::Write, sink.errorNumber()};
    } catch (const std::bad_alloc&) {
        return {OutputFailure::Write, ENOMEM};
    }
    return {};
}

// A device or a pipe is written straight into: a file renamed over it would
// take the device's place.
OutputResult writeInPlace(const std::string& path, const OutputProducer& produce) {
    const int descriptor = outputplatform::openSpecial(path);
    if (descriptor < 0) return {OutputFailure::Create, errno};
    OutputResult result = fill(descriptor, produce);
    if (!outputplatform::closeDescriptor(descriptor) && result.ok()) result = {OutputFailure::Write, errno};
    return result;
}

// An open descriptor is written as it is, where it stands (appending when it
// was opened so), and stays open: it is the caller's.
OutputResult writeToDescriptor(int descriptor, const OutputProducer& produce) {
    if (!outputplatform::isWritableDescriptor(descriptor)) return {OutputFailure::Create, errno};
    return fill(descriptor, produce);
}

// Releases the temporary file also when an exception passes.
struct TempGuard {
    outputplatform::TempFile& temp;
    ~TempGuard() { outputplatform::endTemp(temp); }
};

// Through a temporary file beside the target, synced, closed and renamed
// over it, all in the directory opened first. Every step runs only while the
// ones before it succeeded, and the first failure's errno is the one
// reported; a half-written file is no output: it goes, and the old one stays.
// An existing target keeps its mode (or its owner's part of it); a new one
// gets fopen's, or the caller's.
OutputResult replaceFile(const std::string& target, const OutputProducer& produce,
                         std::optional<unsigned> newFileMode, ExistingMode existingMode) {
    outputplatform::TempFile temp;
    if (!outputplatform::openTargetDirectory(target, temp)) return {OutputFailure::Create, errno};
    TempGuard guard{temp};
    // A file made read-only is not ours to replace, as it would not have
    // been ours to overwrite.
    if (const int protection = outputplatform::writeProtection(temp)) return {OutputFailure::Create, protection};
    const std::optional<outputplatform::ExistingFile> existing = outputplatform::existingFile(temp);
    const unsigned keptBits = existingMode == ExistingMode::OwnerOnly ? 0700u : 07777u;
    const unsigned mode = existing       ? existing->mode & keptBits
                          : newFileMode ? *newFileMode
                                        : outputplatform::defaultNewFileMode();
    if (!outputplatform::createTemp(temp)) return {OutputFailure::Create, errno};
    OutputResult result;
    if (!outputplatform::setOwnerAndMode(temp, existing, mode)) result = {OutputFailure::Write, errno};
    if (result.ok()) result = fill(temp.descriptor, produce);
    // Synced before the rename, so that after a crash the name never stands
    // for a file whose content did not reach the disk.
    if (result.ok() && !outputplatform::syncFile(temp)) result = {OutputFailure::Write, errno};
    if (!outputplatform::closeTemp(temp) && result.ok()) result = {OutputFailure::Write, errno};
    if (result.ok() && !outputplatform::commitTemp(temp)) result = {OutputFailure::Write, errno};
    if (result.ok() && !outputplatform::syncDirectory(temp)) result = {OutputFailure::NotDurable, errno};
    return result;
}

}  // namespace

OutputResult writeOutputFile(const std::string& name, const OutputProducer& produce,
                             std::optional<unsigned> newFileMode, ExistingMode existingMode) {
    // What the program printed goes first where it shares a descriptor with
    // the output, and is not lost when a signal ends the program.
    std::fflush(stdout);
    std::fflush(stderr);
    const outputplatform::Destination destination = outputplatform::resolveDestination(name);
    if (destination.error) return {OutputFailure::Create, destination.error};
    if (destination.kind == outputplatform::Destination::Kind::Descriptor)
        return writeToDescriptor(destination.descriptor, produce);
    if (destination.kind == outputplatform::Destination::Kind::File)
        return replaceFile(destination.path, produce, newFileMode, existingMode);
    if (const int protection = outputplatform::writeProtection(destination.path))
        return {OutputFailure::Create, protection};
    return writeInPlace(destination.path, produce);
}

OutputResult writeStandardOutput(const OutputProducer& produce) {
    // What the program printed goes first, as for a named output.
    std::fflush(stdout);
    std::fflush(stderr);
    return writeToDescriptor(1, produce);
}

OutputResult writeOutputFile(const std::string& target, std::string_view content,
                             std::optional<unsigned> newFileMode, ExistingMode existingMode) {
    return writeOutputFile(target, [content](TextSink& sink) { sink.append(content); }, newFileMode, existingMode);
}

ReplacedFile readReplacedFile(const std::string& target) {
    ReplacedFile replaced;
    const outputplatform::Destination destination = outputplatform::resolveDestination(target);
    if (destination.error) {
        replaced.errorNumber = destination.error;
        return replaced;
    }
    if (destination.kind != outputplatform::Destination::Kind::File) return replaced;
    struct Closer {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<FILE, Closer> file(outputplatform::openPlainPath(destination.path));
    if (!file) {
        if (errno != ENOENT) replaced.errorNumber = errno;
        return replaced;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) replaced.content.append(buffer, n);
    if (std::ferror(file.get())) {
        replaced.errorNumber = errno;
        replaced.content.clear();
        return replaced;
    }
    replaced.exists = true;
    return replaced;
}

int writeProgramOutput(const std::string& target, const OutputProducer& produce, const OutputOptions& options,
                       FILE* out, FILE* err) {
    const OutputResult result = options.standardOutput
                                    ? writeStandardOutput(produce)
                                    : writeOutputFile(target, produce, options.newFileMode, options.existingMode);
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

int writeOutputWithDefaults(const std::string& target, const std::optional<std::string>& defaultsName,
                            const OutputProducer& generate, const OutputOptions& options, FILE* out, FILE* err) {
    std::string defaults;
    if (defaultsName && copyDefaultsFile(*defaultsName, defaults, err) != 0) return 1;
    OutputOptions withDefaults = options;
    withDefaults.fromDefaults = defaultsName.has_value();
    return writeProgramOutput(
        target,
        [&](TextSink& sink) {
            sink += defaults;
            generate(sink);
        },
        withDefaults, out, err);
}

void appendAddress(TextSink& out, const Address* address) {
    static const Address none;
    const Address& a = address ? *address : none;
    char* at = out.reserve(4 * kMaxNumberSize + 3);
    at = writeNumber(at, a.zone);
    *at++ = ':';
    at = writeNumber(at, a.net);
    *at++ = '/';
    at = writeNumber(at, a.node);
    *at++ = '.';
    out.commit(writeNumber(at, a.point));
}

}  // namespace ostrel
