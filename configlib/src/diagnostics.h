// SPDX-License-Identifier: MIT
// What a load reports, kept as data (diagnostics.cpp): which message it is,
// the facts it names and where, never a formatted line. The texts are views
// of that data, made when they are wanted: the classic lines the programs
// print, ostrel-check's findings ("FILE:LINE: error: MESSAGE") and the
// message in its words.
//
// The store is plain positions: texts are spans of its one text buffer, files
// positions in its list of files, so that two stores (of loads, or of parts
// of one load read apart) join by appending one to the other and moving the
// appended spans by the length of the text before them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <set>
#include <vector>

#include "ostrel/config.h"

namespace ostrel {

// Every message a load can give, one row each in diagnostics.cpp. A row
// names its kind (what prints it), its classic text, and its text in
// ostrel-check's words where that differs from the classic one.
enum class Say : uint16_t {
    // values
    ParameterMissingAfter,   // "There is a parameter missing after"
    VersionMissing,
    PathMissing,
    PathNotFound,
    PathNotFoundEndsInBlanks,
    PathNotFoundButWithoutBlanks,
    ParameterMissing,        // "Parameter missing after"
    FileNotFound,
    ParametersMissing,
    AddressMissing,
    // links
    LinkNameMissing,
    UnknownFlavour,
    DuplicateParameter,
    NoLinkYet,
    OnlyOn,
    OnlyOnMissing,
    OnlyOff,
    OnlyOffMissing,
    OnOrOff,
    OnOrOffMissing,
    SecureOrOn,
    PasswordTooLong,
    OurakaNotOwn,
    OurakaMissing,
    // areas
    NoSuchOption,
    NoOptionAfterDash,
    AreaNameMissing,
    FileNameMissing,
    PathNameMissing,
    WrongToken,
    LinkForAreaNotFound,
    LinkForAreaNotFoundAkaReplaced,
    LinkForAreaNotFoundAkaReplacedAfterSuspect,
    LinkForAreaNotFoundAfterFailedInclude,
    LinkForAreaNotFoundAkaWithoutLink,
    LinkForAreaNotFoundAkaWithoutLinkAfterSuspect,
    DescriptionMissing,
    DescriptionUnclosed,
    DescriptionCutAtComment,
    DescriptionTooLarge,
    MsgBaseMissing,
    MsgBaseNotValid,
    PurgeMissing,
    PurgeWrong,
    LevelReadMissing,
    LevelReadWrong,
    LevelWriteMissing,
    LevelWriteWrong,
    DupeCheckMissing,
    DupeCheckWrong,
    SquishPassthrough,
    JamPassthrough,
    MsgPassthrough,
    OptionNeedsNumber,
    OptionWrongNumber,
    OptionNeedsAddress,
    AkaNotOwn,
    OptionNeedsGroup,
    OptionNeedsWord,
    // routes, packers, carbon copies, remap rules
    RouteLinkNotFound,
    RouteLinkNotFoundAkaReplaced,
    RouteLinkNotFoundAkaReplacedAfterSuspect,
    RouteLinkNotFoundAfterFailedInclude,
    RouteLinkNotFoundAkaWithoutLink,
    RouteLinkNotFoundAkaWithoutLinkAfterSuspect,
    PackWithoutA,
    PackWithoutF,
    UnpackWithoutA,
    UnpackCodeMissing,
    UnpackOffsetWrong,
    MatchCodeCharacter,
    MatchCodeOdd,
    PackerNotFound,
    NoCarbonRule,
    CarbonToBadArea,
    RemapAllMissing,
    RemapNameMissing,
    RemapAddressOrStarMissing,
    RemapAddressMissing,
    RemapAllStars,
    // files
    CouldNotRead,
    ChangedWhileRead,
    TooManyOpenFiles,
    RecursiveInclude,
    TooManyNestedIncludes,
    IncludeCannotOpen,
    IncludeCannotOpenRelative,
    IncludeCannotOpenEndsInBlanks,
    IncludeCannotOpenRelativeEndsInBlanks,
    IncludeNotReadToEnd,
    OutOfMemory,
    // the dispatcher's
    UnknownKeyword,
    UnknownKeywordNear,
    UnknownKeywordHidden,
    KeywordRunsOn,
    KeywordAfterOtherBytes,
    Failure,
    FailureWithoutReason,
    // checks of likely mistakes
    AreaDeclaredTwice,
    MessageBaseShared,
    GroupTookLinkAddress,
    OptionTookLinkAddress,
    OptionTookOption,
    KeywordRepeated,
    KeywordRepeatedAfterSuspect,
    AkaAfterSuspect,
    LinkWithoutAka,
    LinksShareAddress,
    LinkTwiceOnArea,
    LinkBeforeAddress,
    AreaBeforeAddress,
    FileAreaBeforeAddress,
    CommentInValue,
    CommentInPassword,
    BlankBeforeComment,
    DirectoryEndsInBlanks,
    NulEndsLine,
    CarriageReturnInLine,
    Count
};

// A text of the store: `size` bytes from `at` of its text.
struct Span {
    uint32_t at = 0;
    uint32_t size = 0;
};

// A place in the configuration: a position in the store's files (the
// record's configFiles) and a line there.
struct Place {
    static constexpr uint32_t kNoFile = UINT32_MAX;
    uint32_t file = kNoFile;
    int32_t line = 0;
    explicit operator bool() const { return file != kNoFile; }
};

struct StoredDiagnostic {
    Say say = Say::Count;
    Diagnostic::Kind kind = Diagnostic::Kind::Message;
    Diagnostic::Severity severity = Diagnostic::Severity::Error;
    bool toStandardError = false;
    // While its statement is read: which of `words` are still offsets in
    // the statement's line (bit i for words[i]).
    uint8_t inLine = 0;
    int32_t code = 0;
    Place place;
    Span statement;   // empty: it belongs to no statement
    Span keyword;     // for an unknown keyword, the word as shown
    Span words[3];    // the texts it names, in the order of its row
    uint64_t number = 0;   // see Facts
    Place other, another;   // the places of the other statements it names
};

struct DiagnosticStore {
    DiagnosticStore() = default;
    // Its lookup of statements knows where it is: a copy makes its own.
    DiagnosticStore(const DiagnosticStore& other);
    DiagnosticStore& operator=(const DiagnosticStore&) = delete;

    std::string text;
    std::vector<std::string> files;   // as the record's configFiles
    Span directory;            // the current directory, once a message names it
    std::vector<StoredDiagnostic> diagnostics;

    Span add(std::string_view piece);
    // The same statement read again (a file included under another name)
    // is kept once.
    Span addStatement(std::string_view statement);
    std::string_view view(Span span) const { return std::string_view(text).substr(span.at, span.size); }
    std::string_view fileName(uint32_t file) const { return file < files.size() ? files[file] : std::string_view(); }
    // Drops the diagnostics from `first` on and the text from `textSize` on.
    void truncate(size_t first, size_t textSize);
    // Appends the diagnostics of `part`, a store of the same load whose
    // places name this store's files, leaving `part` empty; a statement it
    // holds that this store holds already is kept once. Returns the
    // position of the first appended.
    size_t join(DiagnosticStore& part);

private:
    // By their texts, so that the worst case of a lookup is logarithmic
    // whatever statements a configuration holds.
    struct Before {
        using is_transparent = void;
        const DiagnosticStore* store;
        bool operator()(const Span& a, const Span& b) const { return store->view(a) < store->view(b); }
        bool operator()(const Span& a, std::string_view b) const { return store->view(a) < b; }
        bool operator()(std::string_view a, const Span& b) const { return a < store->view(b); }
    };
    std::set<Span, Before> statements_{Before{this}};
};

// The texts of a stored diagnostic. Each appends to `out`.
// What the load prints for it (with its line end), nothing for a check or a
// reason.
void appendClassicText(const DiagnosticStore& store, const StoredDiagnostic& d, std::string& out);
// Its message in ostrel-check's words.
void appendMessage(const DiagnosticStore& store, const StoredDiagnostic& d, std::string& out);
// ostrel-check's line for it, "FILE:LINE: error: MESSAGE" (or "warning"),
// without the line number when it names none, its control bytes escaped.
void appendFinding(const DiagnosticStore& store, const StoredDiagnostic& d, std::string_view configuration,
                   std::string& out);
// The text with its control bytes but tab (and DEL) shown as "\xHH", NUL as
// "\0": a configuration cannot move the cursor or forge a line on screen.
void appendEscaped(std::string& out, std::string_view text);

// Why a file was not read, in words, from the system's thread-safe source:
// loads may run side by side. A pipe, a device or the like, which the
// configuration's files may not be, is refused with EINVAL, whose system
// text would say nothing.
std::string reasonOf(int error);

// The kind a diagnostic of that message has.
Diagnostic::Kind kindOf(Say say);

// The public face of a store (config.h).
Diagnostics diagnosticsOf(std::unique_ptr<DiagnosticStore> store);

}  // namespace ostrel
