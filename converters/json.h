// SPDX-License-Identifier: MIT
// The loaded record as one JSON document, for the node's other tools.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ostrel/config.h"
#include "output.h"

namespace ostrel {

// Appends the whole record to `out` as one JSON object and a final line feed:
// every field under its own name, in declaration order, without the count
// fields; references as positions in the lists they point into. The text is
// plain ASCII: bytes outside 0x20..0x7E become escapes of the same value.
// The link passwords and filelocalpwd are written as "*" unless
// `withSecrets` is set.
void writeJson(const Config& config, bool withSecrets, TextSink& out);
void writeJson(const Config& config, bool withSecrets, std::string& out);
// The same with the echo and local areas written by up to `threads`
// threads when a list holds `from` areas or more, in pieces of `areas`
// (writeJson takes as many threads as a load, from 4096 areas on): the same
// text, which the tests hold it to.
void writeJsonInPieces(const Config& config, bool withSecrets, TextSink& out, unsigned threads, size_t from,
                       size_t areas);

// Whether a document that writeJson wrote shows a password: a secret
// field whose value is a string other than "*" (one written with
// `withSecrets`). Other text, or a document pretty-printed anew, is read
// the same way.
bool holdsPasswords(std::string_view document);

// Appends `text` as a JSON string in the document's way: the bytes 0x20 to
// 0x7E as they are (with `"` and `\` escaped), every other byte as an escape
// of the same value, so that the string is plain ASCII and a reader gets the
// bytes back. For every JSON that the programs write.
void appendJsonString(TextSink& out, std::string_view text);

// The writer of the record's document, for the programs' other documents:
// the same layout (each of the document's keys, and each element of an
// array among them, on a line of its own) and the same strings.
class JsonWriter;
class JsonDocument {
public:
    explicit JsonDocument(TextSink& out);
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    void key(std::string_view name);
    void item();   // starts an element of an array
    void open(char bracket);
    void close(char bracket);
    void null();
    void boolean(bool value);
    void number(uint64_t value);
    void string(std::string_view text);
    void finish();   // the line feed after the document

private:
    std::unique_ptr<JsonWriter> writer_;
};

}  // namespace ostrel
