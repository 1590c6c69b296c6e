// SPDX-License-Identifier: MIT
// The keyword table (dispatch.cpp): what the loader hands each line to.
#pragma once

#include <string_view>
#include <vector>

#include "context.h"

namespace ostrel {

// `line` is the prepared line, terminated at `length`; it is cut into
// tokens in place and put back as it was when it is shown in a message.
int dispatchLine(LoadContext& ctx, char* line, size_t length);

// The keywords of the table, in its order.
std::vector<std::string_view> knownKeywords();

// The check of a link once no later line can give it its aka: the one at
// `position`, when it is no longer the current link or the load has ended.
void checkLinkHadAka(LoadContext& ctx, uint32_t position);

// The keywords whose values are passwords, the one list of them: the keyword
// table's rows of these keywords are its secret ones, an unknown line that
// looks like one of them is shown masked, and the record's fields of the
// same names are its secrets (FieldRole::Secret, which the JSON writer
// follows; a test holds the two equal).
inline constexpr std::string_view kPasswordKeywords[] = {
    "password", "pktpwd", "ticpwd", "areafixpwd", "filefixpwd", "bbspwd", "sessionpwd", "filelocalpwd",
};

// What else names a password in an unknown line's first word: a word that
// holds one of `kPasswordParts`, or is one of `kPasswordShortNames`.
inline constexpr std::string_view kPasswordParts[] = {"passw", "pwd"};
inline constexpr std::string_view kPasswordShortNames[] = {"pw", "pwd", "pass"};

constexpr bool isPasswordKeyword(std::string_view keyword) {
    for (std::string_view password : kPasswordKeywords)
        if (keyword == password) return true;
    return false;
}

// How an unknown line is shown when it may hold a password: the line up to
// `shownUpTo`, then "***", whatever byte follows what shows. The first word
// (past bytes in front that are no printable ASCII: a byte-order mark, a
// pasted no-break space) shows, and hides what follows, up to the end of
// - a password keyword it begins with (pktpwdSECRET shows pktpwd);
// - itself, when it is within two edits of one (areafixpw);
// - a part or a password keyword it holds (PacketPassword, xpasswordSECRET);
// - the second word, when the two spell a password keyword (pass word);
// - itself, when it is a start of one of at least five letters (passw,
//   sessio) or a short name (pw);
// - its shortest start within two edits of one (pktpwSECRET shows pktp).
// A keyword of the table is read by the first rule only, and the third and
// fifth spare a misspelling of one that holds or starts like a password
// keyword but takes none (allowemptypktpwd, areafix). Else a later word that
// is a password keyword hides what follows it (set password x). A blank,
// other white space, "=", ":" or a NUL byte right after what shows still
// shows. `keyword` is the keyword as it may be shown.
struct UnknownLine {
    std::string_view keyword;    // in the line
    std::string_view nearest;    // the known keyword nearest to it within two edits, or empty
    bool passwordLike = false;   // what follows the keyword is hidden (nothing may follow)
    bool masked = false;         // and something follows it in the line
    size_t shownUpTo = 0;        // when masked
    bool restHidden = false;     // the keyword shows only up to where the hidden part begins
    bool afterOtherBytes = false;   // a known keyword after bytes that are no blank or tab
    bool runsOn = false;            // a known keyword followed by a byte that is no blank or tab
};
// Without `words`, only what the masking needs (the converters print no
// suggestion).
UnknownLine readUnknownLine(std::string_view line, std::string_view token, bool words = true);

// Levenshtein distance of two keywords, ASCII letter case ignored, or a
// number above `limit` once it is certain to exceed it.
size_t editDistance(std::string_view a, std::string_view b, size_t limit);

}  // namespace ostrel
