// SPDX-License-Identifier: MIT
// The messages of a load as data, and the texts made of them: the classic
// lines, ostrel-check's findings and the messages in its words.
#include "diagnostics.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform.h"

namespace ostrel {
namespace {

using Kind = Diagnostic::Kind;

// One message: its kind, the line the programs print for it ("" for what
// they do not print) and the message in ostrel-check's words ("" when that
// is the classic text without its "Line <n>: " and its "WARNING: ").
//
// In both, {l} is the line, {k} the statement's keyword, {w}, {x} and {y}
// the texts the diagnostic names, {n} its number, {c} the number as a
// character, {e} the system's reason for the number, {f} the file of the
// line, {p} and {q} the places of the other statements it names, {s} the
// statement, {code} the statement's error code, {d} the current directory,
// and {path} the file an include named: {w} as the system names it, below
// the current directory when the row says "Relative".
struct Row {
    // Must equal the row's index in kRows, since rowOf finds a row by position and does not search
    // for it.
    Say say;
    Kind kind;
    // When this is empty, appendClassicText writes nothing at all, not even the line break.
    std::string_view classic;
    // A row may leave this out, and appendMessage then derives the wording from the classic text.
    // A row whose classic text is empty too would give an empty message.
    std::string_view finding = {};
};

// These letters fill the kind column of kRows. The rows of kind R and C have no classic text, so
// what they say appears only in messages and findings.
constexpr Kind M = Kind::Message, R = Kind::Reason, C = Kind::Check, N = Kind::Note, U = Kind::Unknown,
               F = Kind::Failure;

constexpr Row kRows[] = {
    {Say::ParameterMissingAfter, M, "Line {l}: There is a parameter missing after {k}!"},
    {Say::VersionMissing, M, "Line {l}: There is a version number missing after {k}!"},
    {Say::PathMissing, M, "Line {l}: There is a path missing after {k}!"},
    {Say::PathNotFound, M, "Line {l}: Path {w} not found!"},
    {Say::PathNotFoundEndsInBlanks, M, "Line {l}: Path {w} not found!",
     "Path {w} not found! The value ends in blanks, which are part of it"},
    {Say::PathNotFoundButWithoutBlanks, M, "Line {l}: Path {w} not found!",
     "Path {w} not found! The value ends in blanks, which are part of it: without them, {x} is a directory"},
    {Say::ParameterMissing, M, "Line {l}: Parameter missing after {k}!"},
    {Say::FileNotFound, M, "Line {l}: File not found {w}!"},
    {Say::ParametersMissing, M, "Line {l}: There are parameters missing after {k}!"},
    {Say::AddressMissing, M, "Line {l}: There is an address missing after {k}!"},

    {Say::LinkNameMissing, M, "Line {l}: There is a name missing after {k}!"},
    {Say::UnknownFlavour, M, "Line {l}: Unknown echomail flavour {w}!",
     "Unknown echomail flavour {w}! It takes hold, normal, direct, crash or immediate"},
    {Say::DuplicateParameter, M, "Line {l}: Duplicate parameter after {k}!"},
    {Say::NoLinkYet, M, "Line {l}: You must define a link first before you use {k}!"},
    {Say::OnlyOn, R, "", "{k} takes only the value on (it is off unless switched on), not {w}"},
    {Say::OnlyOnMissing, R, "", "{k} needs the value on after it (it is off unless switched on)"},
    {Say::OnlyOff, R, "", "{k} takes only the value off (it is on unless switched off), not {w}"},
    {Say::OnlyOffMissing, R, "", "{k} needs the value off after it (it is on unless switched off)"},
    {Say::OnOrOff, R, "", "{k} takes on or off, not {w}"},
    {Say::OnOrOffMissing, R, "", "{k} needs on or off after it"},
    {Say::SecureOrOn, R, "", "{k} takes secure or on, not {w}"},
    {Say::PasswordTooLong, R, "", "{k} is longer than 8 characters: only its first 8 are kept"},
    {Say::OurakaNotOwn, R, "",
     "{w} is not one of the node's own addresses (its address statements), so the link has no own address now"},
    {Say::OurakaMissing, R, "",
     "{k} needs one of the node's own addresses after it, so the link has no own address now"},

    {Say::NoSuchOption, M, "Line {l}: There is an option missing after \"-\"!",
     "There is an option missing after \"-\"! -{w} is no option of {x}"},
    {Say::NoOptionAfterDash, M, "Line {l}: There is an option missing after \"-\"!",
     "There is an option missing after \"-\"! Nothing follows the -: an option is written right after it"},
    {Say::AreaNameMissing, M, "Line {l}: There is a areaname missing after {k}!"},
    {Say::FileNameMissing, M, "Line {l}: There is a filename missing {k}!"},
    {Say::PathNameMissing, M, "Line {l}: There is a pathname missing {k}!"},
    {Say::WrongToken, M, "Line {l}: Error in areaOptions token={w}!",
     "Error in areaOptions token={w}! It is neither an option (which begins with -) nor a link's address; if it is "
     "an option's value, the option before it took another word"},
    {Say::LinkForAreaNotFound, M, "Line {l}: Link for this area is not found!",
     "Link for this area is not found! No link has the address {w}"},
    {Say::LinkForAreaNotFoundAkaReplaced, M, "Line {l}: Link for this area is not found!",
     "Link for this area is not found! No link has the address {w} now: the aka at {p} gave the link {x} another "
     "one (is a link line missing before it?)"},
    {Say::LinkForAreaNotFoundAkaReplacedAfterSuspect, M, "Line {l}: Link for this area is not found!",
     "Link for this area is not found! No link has the address {w} now: the aka at {p} gave the link {x} another "
     "one (is the line at {q} a misspelt link line?)"},
    {Say::LinkForAreaNotFoundAfterFailedInclude, M, "Line {l}: Link for this area is not found!",
     "Link for this area is not found! No link has the address {w}; the include at {p}, which failed, may have "
     "declared it"},
    {Say::LinkForAreaNotFoundAkaWithoutLink, M, "Line {l}: Link for this area is not found!",
     "Link for this area is not found! No link has the address {w}: the aka at {p} that gives it had no link (is a "
     "link line missing before it?)"},
    {Say::LinkForAreaNotFoundAkaWithoutLinkAfterSuspect, M, "Line {l}: Link for this area is not found!",
     "Link for this area is not found! No link has the address {w}: the aka at {p} that gives it had no link (is the "
     "line at {q} a misspelt link line?)"},
    {Say::DescriptionMissing, M, "Line {l}: Error in area description!",
     "Error in area description! -d needs a description in double quotes after it"},
    {Say::DescriptionUnclosed, M, "Line {l}: Error in area description!",
     "Error in area description! It has no closing quote: a description runs to the first word that ends in a "
     "double quote"},
    {Say::DescriptionCutAtComment, M, "Line {l}: Error in area description!",
     "Error in area description! It has no closing quote: the line was cut where #{w} begins, for the line's first "
     "# after a blank starts a comment; a # right after another character is kept"},
    {Say::DescriptionTooLarge, M, "Line {l}: Area description too large!",
     "Area description too large! Its words, quotes included, may take at most 80 characters (the blanks between "
     "them not counted)"},
    {Say::MsgBaseMissing, M, "Line {l}: An msgbase type is missing after -b in areaOptions!"},
    {Say::MsgBaseNotValid, M, "Line {l}: MsgBase type not valid after -b in areaOptions!",
     "MsgBase type not valid after -b in areaOptions! -b takes Squish, Jam or Msg, not {x}"},
    {Say::PurgeMissing, M, "Line {l}: Number is missing after -p in areaOptions!"},
    {Say::PurgeWrong, M, "Line {l}: Number is wrong after -p in areaOptions!",
     "Number is wrong after -p in areaOptions! {x} is no number"},
    {Say::LevelReadMissing, M, "Line {l}: Number is missing after -lr in areaOptions!"},
    {Say::LevelReadWrong, M, "Line {l}: Number is wrong after -lr in areaOptions!",
     "Number is wrong after -lr in areaOptions! {x} is not made of the digits 0 to 9 alone"},
    {Say::LevelWriteMissing, M, "Line {l}: Number is missing after -lw in areaOptions!"},
    {Say::LevelWriteWrong, M, "Line {l}: Number is wrong after -lw in areaOptions!",
     "Number is wrong after -lw in areaOptions! {x} is not made of the digits 0 to 9 alone"},
    {Say::DupeCheckMissing, M, "Lind {l}: Missing dupeCheck parameter!"},
    {Say::DupeCheckWrong, M, "Line {l}: Wrong dupeCheck parameter!",
     "Wrong dupeCheck parameter! -dupeCheck takes off, move or del, not {x}"},
    {Say::SquishPassthrough, M, "Line {l}: Logical Defect!! You could not make a Squish Area Passthrough!"},
    {Say::JamPassthrough, M, "Line {l}: Logical Defect!! You could not make a Jam Area Passthrough!"},
    {Say::MsgPassthrough, M, "Line {l}: Logical Defect!! You could not make a *.msg Area Passthrough!"},
    {Say::OptionNeedsNumber, R, "", "-{w} needs a number after it"},
    {Say::OptionWrongNumber, R, "", "-{w} takes a number, and {x} is none"},
    {Say::OptionNeedsAddress, R, "", "-{w} needs one of the node's own addresses after it"},
    {Say::AkaNotOwn, R, "", "{x} after -{w} is not one of the node's own addresses (its address statements)"},
    {Say::OptionNeedsGroup, R, "", "-{w} needs a group letter after it"},
    {Say::OptionNeedsWord, R, "", "-{w} needs a word after it"},

    {Say::RouteLinkNotFound, M, "Line {l}: Link not found in Route statement!",
     "Link not found in Route statement! No link has the address {w}"},
    {Say::RouteLinkNotFoundAkaReplaced, M, "Line {l}: Link not found in Route statement!",
     "Link not found in Route statement! No link has the address {w} now: the aka at {p} gave the link {x} "
     "another one (is a link line missing before it?)"},
    {Say::RouteLinkNotFoundAkaReplacedAfterSuspect, M, "Line {l}: Link not found in Route statement!",
     "Link not found in Route statement! No link has the address {w} now: the aka at {p} gave the link {x} "
     "another one (is the line at {q} a misspelt link line?)"},
    {Say::RouteLinkNotFoundAfterFailedInclude, M, "Line {l}: Link not found in Route statement!",
     "Link not found in Route statement! No link has the address {w}; the include at {p}, which failed, may "
     "have declared it"},
    {Say::RouteLinkNotFoundAkaWithoutLink, M, "Line {l}: Link not found in Route statement!",
     "Link not found in Route statement! No link has the address {w}: the aka at {p} that gives it had no link (is "
     "a link line missing before it?)"},
    {Say::RouteLinkNotFoundAkaWithoutLinkAfterSuspect, M, "Line {l}: Link not found in Route statement!",
     "Link not found in Route statement! No link has the address {w}: the aka at {p} that gives it had no link (is "
     "the line at {q} a misspelt link line?)"},
    {Say::PackWithoutA, M, "Line {l}: $a missing in pack statement {k}!"},
    {Say::PackWithoutF, M, "Line {l}: $f missing in pack statement {k}!"},
    {Say::UnpackWithoutA, M, "Line {l}: $a missing in unpack statement {k}!"},
    {Say::UnpackCodeMissing, M, "Line {l}: offset or match code missing in unpack statement {k}!"},
    {Say::UnpackOffsetWrong, M, "Line {l}: Number is wrong for offset in unpack!"},
    {Say::MatchCodeCharacter, M, "Line {l}: matchCode can't contain {c} in in unpack statement {k}!"},
    {Say::MatchCodeOdd, M, "Line {l}: matchCode must be byte-aligned in unpack statement {k}!"},
    {Say::PackerNotFound, M, "Line {l}: Packer {w} not found for packer statement!"},
    {Say::NoCarbonRule, M, "Line {l}: There is no carbon rule before {k}!"},
    {Say::CarbonToBadArea, N, "Could not find area \"{w}\" for carbon copy. Use BadArea"},
    {Say::RemapAllMissing, M, "Line {l}: There are all parameters missing after {k}!"},
    {Say::RemapNameMissing, M, "Line {l}: Missing Name or * after {k}!"},
    {Say::RemapAddressOrStarMissing, M, "Line {l}: Address or * missing after {k}!"},
    {Say::RemapAddressMissing, M, "Line {l}: Address missing after {k}!"},
    {Say::RemapAllStars, M, "Line {l}: At least one of the Parameters must not be *"},

    {Say::CouldNotRead, M, "Line {l}: Could not read {f}: {e}!"},
    {Say::ChangedWhileRead, M, "Line {l}: Could not read {f}: it changed while it was read!"},
    {Say::TooManyOpenFiles, M, "Line {l}: Too many open files to include {w}!"},
    {Say::RecursiveInclude, M, "Line {l}: WARNING: recursive include of file {w} detected and fixed!"},
    {Say::TooManyNestedIncludes, M, "Line {l}: Too many nested includes (more than {n}), {w} not read!"},
    {Say::IncludeCannotOpen, R, "", "include of {w}: cannot open {path}: {e}"},
    {Say::IncludeCannotOpenRelative, R, "",
     "include of {w}: cannot open {path}, the name taken relative to the current directory {d}: {e}"},
    {Say::IncludeCannotOpenEndsInBlanks, R, "",
     "include of {w}: cannot open {path}: {e} (the name ends in blanks, which are part of it)"},
    {Say::IncludeCannotOpenRelativeEndsInBlanks, R, "",
     "include of {w}: cannot open {path}, the name taken relative to the current directory {d}: {e} (the name "
     "ends in blanks, which are part of it)"},
    {Say::IncludeNotReadToEnd, R, "", "include of {w}: the file could not be read to its end"},
    {Say::OutOfMemory, N, "Out of memory!"},

    {Say::UnknownKeyword, U, "Unrecognized line({l}): {s}", "unknown keyword {w}"},
    {Say::UnknownKeywordNear, U, "Unrecognized line({l}): {s}", "unknown keyword {w}; did you mean {x}?"},
    {Say::UnknownKeywordHidden, U, "Unrecognized line({l}): {s}",
     "unknown keyword beginning {w} (the rest is hidden: it may hold a password)"},
    {Say::KeywordRunsOn, U, "Unrecognized line({l}): {s}",
     "keyword {w} is not followed by a blank or a tab, so the line is not read"},
    {Say::KeywordAfterOtherBytes, U, "Unrecognized line({l}): {s}",
     "keyword {w} comes after bytes that are no blank or tab (such as a byte-order mark), so the line is not read"},
    {Say::Failure, F, "Error {code} (line {l}): {s}", "not accepted (error code {code})"},
    {Say::FailureWithoutReason, R, "", "{k} is not accepted (error code {code})"},

    {Say::AreaDeclaredTwice, C, "", "message area {w} is declared a second time: lookups find only the first, at {p}"},
    {Say::MessageBaseShared, C, "",
     "message areas {w} (at {p}) and {x} share the message base {y}: both would write it"},
    {Say::GroupTookLinkAddress, C, "",
     "-g took the address {w} of the link {x} as its value: the group became \"{c}\", and the link is not on the "
     "area"},
    {Say::OptionTookLinkAddress, C, "",
     "-{y} took the address {w} of the link {x} as its value: -{y} became \"{w}\", and the link is not on the area"},
    {Say::OptionTookOption, C, "",
     "-{y} took {w} as its value, though {w} is an option: it is not read as one (does -{y} lack its value?)"},
    {Say::KeywordRepeated, C, "",
     "{k} is given a second time for the link {w} (first at {p}): the second replaces the first; is a link line "
     "missing or misspelt?"},
    {Say::KeywordRepeatedAfterSuspect, C, "",
     "{k} is given a second time for the link {w} (first at {p}): the second replaces the first; is the line at "
     "{q} a misspelt link line?"},
    {Say::AkaAfterSuspect, C, "",
     "the aka goes to the link {w} of {p}, though the line at {q} between them may be a misspelt link line"},
    {Say::LinkWithoutAka, C, "", "the link {w} has no aka: no area or route can name it"},
    {Say::LinksShareAddress, C, "",
     "the links {x} (aka at {p}) and {w} have the same address {y}: areas and routes find only {x}"},
    {Say::LinkTwiceOnArea, C, "", "the link {x} ({w}) is listed twice on the area {y}"},
    {Say::LinkBeforeAddress, C, "",
     "the link {w} comes before any address statement: it has no own address (0:0/0.0)"},
    {Say::AreaBeforeAddress, C, "",
     "the area {w} comes before any address statement: it has no address, and the converters write 0:0/0.0 for it"},
    {Say::FileAreaBeforeAddress, C, "",
     "the file area {w} comes before any address statement: it has no address (0:0/0.0)"},
    {Say::CommentInValue, C, "",
     "the value holds {w}, which looks like a comment but is part of it: only a # that starts the line, or the "
     "line's first # after a blank, starts a comment"},
    {Say::CommentInPassword, C, "",
     "the password holds what looks like a comment, which is part of it: only a # that starts the line, or the "
     "line's first # after a blank, starts a comment"},
    {Say::BlankBeforeComment, C, "", "the value ends in the blank before its comment, and the blank is part of it"},
    {Say::DirectoryEndsInBlanks, C, "", "the directory {w} ends in blanks, which are part of its name"},
    {Say::NulEndsLine, C, "", "a NUL byte ends the line: the {n} bytes after it are not read"},
    {Say::CarriageReturnInLine, C, "",
     "the line holds a carriage return with more text after it: a file whose lines end in a carriage return "
     "alone is read as one long line"},
};

// Evaluated while compiling. The count is compared first, which catches a row missing at the end;
// the loop then catches rows that are swapped or inserted at the wrong place.
constexpr bool rowsInOrder() {
    if (std::size(kRows) != static_cast<size_t>(Say::Count)) return false;
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (static_cast<size_t>(kRows[i].say) != i) return false;
    return true;
}
// Without this a misplaced row would still compile, and rowOf would return the text and the kind
// of another message.
static_assert(rowsInOrder(), "one row per message, in the order of Say");

// There is no range check: say must be a real message, never Say::Count, which is one past the
// last row.
const Row& rowOf(Say say) { return kRows[static_cast<size_t>(say)]; }

// These are the two rows whose {path} has to be put below the current directory. A further message
// of that sort must be added here, or fill shows its path without the directory.
bool isRelativeInclude(Say say) {
    return say == Say::IncludeCannotOpenRelative || say == Say::IncludeCannotOpenRelativeEndsInBlanks;
}

// Written as file, colon and line, such as "main.cfg:12", the way the findings begin.
void appendPlace(const DiagnosticStore& store, Place place, std::string& out) {
    out += store.fileName(place.file);
    out += ':';
    out += std::to_string(place.line);
}

// The classic statement stops where a NUL byte cut the line.
std::string_view classicStatement(std::string_view statement) { return statement.substr(0, statement.find('\0')); }

// Goes through the pattern once, from left to right, and appends to out without clearing it. Texts
// that are filled in are not looked at again, so a configuration word that itself contains "{l}"
// is shown as it stands. A placeholder with an unknown name disappears without a message.
void fill(const DiagnosticStore& store, const StoredDiagnostic& d, std::string_view pattern, std::string& out) {
    for (size_t i = 0; i < pattern.size();) {
        const size_t open = pattern.find('{', i);
        // Copies the plain text before the next placeholder, or all that is left when there is
        // none. For "Line {l}: " the brace is at 5, so "Line " is copied first, and the next round
        // starts at 8 with ": ".
        out.append(pattern.substr(i, open == std::string_view::npos ? std::string_view::npos : open - i));
        if (open == std::string_view::npos) break;
        // Each "{" in a row needs its "}": if none were found, i would wrap round to 0 and the
        // pattern would start again from its beginning.
        const size_t close = pattern.find('}', open);
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        i = close + 1;
        // What the stored fields mean depends on the message. The one number is printed as digits
        // for {n}, as a single character for {c} and as a system error for {e}, so a row must use
        // the placeholder that fits what was stored for it.
        if (name == "l") out += std::to_string(d.place.line);
        else if (name == "k") out += store.view(d.keyword);
        else if (name == "w") out += store.view(d.words[0]);
        else if (name == "x") out += store.view(d.words[1]);
        else if (name == "y") out += store.view(d.words[2]);
        else if (name == "n") out += std::to_string(d.number);
        else if (name == "c") out += static_cast<char>(d.number);
        else if (name == "e") out += reasonOf(static_cast<int>(d.number));
        else if (name == "f") out += store.fileName(d.place.file);
        else if (name == "p") appendPlace(store, d.other, out);
        else if (name == "q") appendPlace(store, d.another, out);
        else if (name == "s") out += classicStatement(store.view(d.statement));
        else if (name == "code") out += std::to_string(d.code);
        else if (name == "d") out += store.view(store.directory);
        else if (name == "path") {
            if (isRelativeInclude(d.say)) {
                out += store.view(store.directory);
                // Adds the slash only where the directory does not end in one: "/etc" and "a.cfg"
                // give "/etc/a.cfg", while the root directory gives "/a.cfg" and not "//a.cfg".
                if (out.back() != '/') out += '/';
            }
            // {w} shows the name as it was stored; here it goes through nativePath first, so the
            // two can differ within one message.
            out += platform::nativePath(std::string(store.view(d.words[0])));
        }
    }
}

// A classic text without its "Line <n>: " (or "Lind <n>: ") and its
// "WARNING: ", as ostrel-check words a message of the statement.
std::string_view withoutPrefixes(std::string_view classic) {
    // The pattern has not been filled in yet, so the prefix is compared with its {l} still in
    // place, and a line number of any length needs no care. The second spelling is there for the
    // DupeCheckMissing row.
    for (std::string_view prefix : {"Line {l}: ", "Lind {l}: "})
        if (classic.substr(0, prefix.size()) == prefix) classic.remove_prefix(prefix.size());
    constexpr std::string_view warning = "WARNING: ";
    // Has to come after the line prefix is gone, because only then does the warning stand at the
    // front: "Line {l}: WARNING: recursive include" ends up as "recursive include".
    if (classic.substr(0, warning.size()) == warning) classic.remove_prefix(warning.size());
    return classic;
}

}  // namespace

std::string reasonOf(int error) {
    // EINVAL gets a wording of its own in place of the system's general one. As notReadReason and
    // the {e} placeholder both come through here, they give the same words for the same error.
    if (error == EINVAL) return "not a plain file";
    return std::generic_category().message(error);
}

// Gives the kind from the table. A stored diagnostic carries a kind field of its own, and that one
// is what Diagnostics::kind returns.
Kind kindOf(Say say) { return rowOf(say).kind; }

DiagnosticStore::DiagnosticStore(const DiagnosticStore& other)
    : text(other.text), files(other.files), directory(other.directory), diagnostics(other.diagnostics) {
    // The spans are entered one by one into the new store's own set. They hold good there
    // unchanged, because text has been copied by now and each offset names the same bytes in the
    // copy.
    for (const Span& statement : other.statements_) statements_.insert(statement);
}

// Appends the piece and returns its place as offset and length. An offset stays right when text
// grows and moves its buffer, which a pointer or a view would not. With 10 bytes stored, a piece
// of 4 gets the span 10, 4; an empty piece gets a span of size 0.
Span DiagnosticStore::add(std::string_view piece) {
    const Span span{static_cast<uint32_t>(text.size()), static_cast<uint32_t>(piece.size())};
    text.append(piece);
    return span;
}

// Equal statements share one span, so many messages about the same line store its text once. The
// lookup goes by the text itself, so nothing has to be added in order to search.
Span DiagnosticStore::addStatement(std::string_view statement) {
    const auto found = statements_.find(statement);
    if (found != statements_.end()) return *found;
    // The text has to be in place before its span enters the set, since the set tells spans apart
    // by the text they name.
    const Span span = add(statement);
    statements_.insert(span);
    return span;
}

// Takes the store back to an earlier mark. first is the number of diagnostics and textSize the
// length of text at that mark; both must be noted at the same moment, or a diagnostic that is kept
// could name text that is cut off here.
void DiagnosticStore::truncate(size_t first, size_t textSize) {
    diagnostics.resize(first);
    // Nothing that is dropped is among the statements kept once: a store
    // that drops what it printed keeps none (see addStatement's callers).
    text.resize(textSize);
}

// Appends the messages of part to this store and leaves part without any; the result is the index
// of the first one that came over. File numbers are carried over unchanged and the files of part
// are not merged, so both stores must number their files alike.
size_t DiagnosticStore::join(DiagnosticStore& part) {
    // Tested before anything is changed, so both stores are intact when this throws.
    if (text.size() + part.text.size() > UINT32_MAX) throw std::bad_alloc();   // a span could not name it
    // Each span of part moves by the length this text had before the append: with 100 bytes here,
    // a span at 20 becomes one at 120.
    const auto shift = static_cast<uint32_t>(text.size());
    const size_t first = diagnostics.size();
    // Comes before the loop, because the insertion into statements_ below reads the text that the
    // shifted spans name.
    text.append(part.text);
    diagnostics.reserve(first + part.diagnostics.size());
    // The diagnostics of one statement follow each other and share its
    // span: it is looked up once, not once for each of them (a line of
    // megabytes with a finding for each of its words).
    Span lastFound{}, lastKept{};
    // Each diagnostic is taken as a copy, so shifting its spans does not touch the one in part.
    for (StoredDiagnostic d : part.diagnostics) {
        // An empty span names no text (a diagnostic of no statement has one).
        for (Span* span : {&d.statement, &d.keyword, &d.words[0], &d.words[1], &d.words[2]})
            if (span->size > 0) span->at += shift;
        if (d.statement.size > 0) {
            // The span is compared after its shift, the form in which lastFound was saved. The
            // initial lastFound has size 0 and so cannot equal a statement that gets this far.
            if (d.statement.at != lastFound.at || d.statement.size != lastFound.size) {
                lastFound = d.statement;
                // If the same text is already known, insert adds nothing and returns the earlier
                // span, and the diagnostic is pointed at that one. The second copy of the text
                // remains in the store without a statement that names it.
                lastKept = *statements_.insert(d.statement).first;
            }
            // From here on sameStatement can compare the diagnostic by its span with those that
            // were in the store before.
            d.statement = lastKept;
        }
        diagnostics.push_back(d);
    }
    // Only the messages, their text and the set of statements are emptied; part keeps its files
    // and its directory.
    part.text.clear();
    part.diagnostics.clear();
    part.statements_.clear();
    return first;
}

// Appends what the programs print for the diagnostic, with its line break. Control bytes from the
// configuration are passed on as they are, for the escaping belongs to the findings.
void appendClassicText(const DiagnosticStore& store, const StoredDiagnostic& d, std::string& out) {
    const Row& row = rowOf(d.say);
    if (row.classic.empty()) return;
    fill(store, d, row.classic, out);
    out += '\n';
}

// Appends the bare message: no file or line in front, no line break after it and nothing escaped.
// appendFinding adds the place and the escapes.
void appendMessage(const DiagnosticStore& store, const StoredDiagnostic& d, std::string& out) {
    const Row& row = rowOf(d.say);
    fill(store, d, row.finding.empty() ? withoutPrefixes(row.classic) : row.finding, out);
}

// Copies text in runs and writes only control bytes as escapes: a byte 0x1B between "a" and "b"
// comes out as a\x1bb. A backslash in the text is not doubled, so the result is meant for reading
// and cannot be turned back with certainty.
void appendEscaped(std::string& out, std::string_view text) {
    constexpr char hex[] = "0123456789abcdef";
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20. The
        // cast lets them through, so UTF-8 text stays readable, and it keeps the shift for the hex
        // digit within the table.
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte >= 0x20 && byte != 0x7F) || byte == '\t') continue;
        // Writes the run of plain bytes that ends before this one; plain then moves past the byte,
        // so that it is not copied as well.
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        if (byte == 0) {
            out += "\\0";
        } else {
            out += "\\x";
            // The high half comes first: 0x1B is written as "1" and then "b", always two digits.
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    // Writes the last run, which is the whole text when nothing was escaped. If the last byte was
    // escaped, plain equals the size, and substr gives an empty view there and does not throw.
    out.append(text.substr(plain));
}

// Builds one finding without a line break, such as "main.cfg:12: warning: " and the message. The
// name in configuration stands in when the diagnostic's own file has no name.
void appendFinding(const DiagnosticStore& store, const StoredDiagnostic& d, std::string_view configuration,
                   std::string& out) {
    const std::string_view file = store.fileName(d.place.file);
    appendEscaped(out, file.empty() ? configuration : file);
    out += ':';
    // A line of 0 means that the diagnostic belongs to no line, and the number is then left out
    // together with its colon: "main.cfg: error: ".
    if (d.place.line > 0) {
        out += std::to_string(d.place.line);
        out += ':';
    }
    out += d.severity == Diagnostic::Severity::Error ? " error: " : " warning: ";
    // The message is put together in a string of its own first, so that the escaping also covers
    // the words that were filled in from the configuration.
    std::string message;
    appendMessage(store, d, message);
    appendEscaped(out, message);
}

// ---------------------------------------------------------------- the public face

Diagnostics diagnosticsOf(std::unique_ptr<DiagnosticStore> store) { return Diagnostics(std::move(store)); }

Diagnostics::Diagnostics() noexcept = default;
Diagnostics::Diagnostics(std::unique_ptr<DiagnosticStore> store) noexcept : store_(std::move(store)) {}
// Copies the whole store, so the two objects share nothing and the views taken from one do not
// depend on the other. An object without a store gives another without one.
Diagnostics::Diagnostics(const Diagnostics& other)
    : store_(other.store_ ? std::make_unique<DiagnosticStore>(*other.store_) : nullptr) {}
// Defined here, where DiagnosticStore is a complete type, as unique_ptr needs in order to delete
// it. An object that was moved from has no store left and reports a size of 0.
Diagnostics::Diagnostics(Diagnostics&& other) noexcept = default;
Diagnostics& Diagnostics::operator=(const Diagnostics& other) {
    // The copy is made in full before it is moved in, so if memory runs out on the way this object
    // keeps its old messages. The test spares an assignment to itself the copy.
    if (this != &other) *this = Diagnostics(other);
    return *this;
}
Diagnostics& Diagnostics::operator=(Diagnostics&& other) noexcept = default;
Diagnostics::~Diagnostics() = default;

// A default object has no store and counts as empty, so callers can loop over it without a test.
size_t Diagnostics::size() const noexcept { return store_ ? store_->diagnostics.size() : 0; }

// The accessors reach their diagnostic through here, so this one test guards the index for them
// all.
const StoredDiagnostic& Diagnostics::stored(size_t i) const {
    // Without a store size() is 0, so each index throws here before the line below uses store_.
    if (i >= size()) throw std::out_of_range("no diagnostic " + std::to_string(i) + " of " + std::to_string(size()));
    return store_->diagnostics[i];
}

// Fills a whole Diagnostic through the single accessors, so both ways give the same values. An
// index out of range throws at the first of them. message and text are put together anew on each
// call, so a caller who needs one field does better to ask for it alone.
Diagnostic Diagnostics::operator[](size_t i) const {
    Diagnostic d;
    d.severity = severity(i);
    d.kind = kind(i);
    d.file = file(i);
    d.line = line(i);
    d.code = code(i);
    d.keyword = keyword(i);
    d.message = message(i);
    d.statement = statement(i);
    d.suggestion = suggestion(i);
    d.text = text(i);
    d.toStandardError = toStandardError(i);
    return d;
}

Diagnostic::Severity Diagnostics::severity(size_t i) const { return stored(i).severity; }
Diagnostic::Kind Diagnostics::kind(size_t i) const { return stored(i).kind; }
std::string_view Diagnostics::file(size_t i) const { return store_->fileName(stored(i).place.file); }
int Diagnostics::line(size_t i) const { return stored(i).place.line; }
int Diagnostics::code(size_t i) const { return stored(i).code; }
bool Diagnostics::toStandardError(size_t i) const { return stored(i).toStandardError; }

std::string_view Diagnostics::keyword(size_t i) const {
    const StoredDiagnostic& d = stored(i);
    // An unknown line has its keyword in words[0], the {w} of its rows; the other kinds have
    // theirs in the keyword field.
    return store_->view(d.kind == Kind::Unknown ? d.words[0] : d.keyword);
}

std::string_view Diagnostics::statement(size_t i) const { return store_->view(stored(i).statement); }

std::string_view Diagnostics::suggestion(size_t i) const {
    const StoredDiagnostic& d = stored(i);
    // Only for unknown keywords does words[1] hold a suggestion, as in "did you mean {x}?".
    // Elsewhere it holds other things, such as the name of a link, so the other kinds return an
    // empty view.
    return d.kind == Kind::Unknown ? store_->view(d.words[1]) : std::string_view();
}

std::string Diagnostics::message(size_t i) const {
    std::string out;
    appendMessage(*store_, stored(i), out);
    return out;
}

// Empty for the messages that the programs do not print, else the classic text with its line
// break.
std::string Diagnostics::text(size_t i) const {
    std::string out;
    appendClassicText(*store_, stored(i), out);
    return out;
}

std::string Diagnostics::finding(size_t i) const {
    std::string out;
    // File 0 serves as the name of the configuration for a diagnostic whose own file has no name.
    appendFinding(*store_, stored(i), store_->fileName(0), out);
    return out;
}

// Both the place and the span must agree. The place alone is not enough, and neither is the span,
// because the same text on two different lines shares one span and still counts as two statements.
bool Diagnostics::sameStatement(size_t i, size_t j) const {
    const StoredDiagnostic& a = stored(i);
    const StoredDiagnostic& b = stored(j);
    // A statement is kept once, so the same text is the same span.
    return a.place.file == b.place.file && a.place.line == b.place.line && a.statement.at == b.statement.at &&
           a.statement.size == b.statement.size;
}

// Gives other programs the same escapes as the findings, for texts that come back unescaped, such
// as those of message, text and statement.
std::string escapeControlBytes(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

}  // namespace ostrel
