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

constexpr bool isPasswordKeyword(std::string_view keyword) {
    for (std::string_view password : kPasswordKeywords)
        if (keyword == password) return true;
    return false;
}

// How an unknown line is shown when it may hold a password: the line up to
// `shownUpTo`, then "***". A line whose keyword, past bytes that are no
// printable ASCII (a byte-order mark, a pasted no-break space), begins with a
// password keyword, or lies within two edits of one, hides what follows that
// keyword, whatever byte separates them; a blank, a tab, other white space,
// "=" or ":" right after the keyword is still shown. `keyword` is the
// keyword as it may be shown: for a keyword that runs on into its value
// (pktpwdSECRET) only the password keyword.
struct UnknownLine {
    std::string_view keyword;    // in the line
    std::string_view nearest;    // the known keyword nearest to it within two edits, or empty
    bool passwordLike = false;   // what follows the keyword is hidden (nothing may follow)
    bool masked = false;         // and something follows it in the line
    size_t shownUpTo = 0;        // when masked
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
