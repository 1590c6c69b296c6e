// SPDX-License-Identifier: MIT
// Links (link.cpp; a header named link.h would stand in for the system's
// <link.h> wherever this directory is on the include path): the "link"
// statement, the statements of the current link, the last one declared,
// and the lookups of links while a configuration loads.
#pragma once

#include "context.h"

namespace ostrel {

int parseLink(LoadContext& ctx, Value value, Config& config);
int parseLinkPassword(LoadContext& ctx, Value value, Text& field);
// "password": the main password, and the specific ones still unset.
int parseMainPassword(LoadContext& ctx, Value value, Link& link);
int parseLinkAka(LoadContext& ctx, Value value, Link& link);
int parseLinkOuraka(LoadContext& ctx, Value value, Link& link);
int parseOnOnly(LoadContext& ctx, Value value, int32_t& field);     // autoareacreate, ...
int parseOffOnly(LoadContext& ctx, Value value, int32_t& field);    // areafix, filefix
int parseOnOrOff(LoadContext& ctx, int32_t& field);                 // frequestfromuplink: reads one word
int parseSecureOrOn(LoadContext& ctx, Value value, int32_t& field); // allowemptypktpwd
int parseSecureOrOn(LoadContext& ctx, Value value, uint8_t& field); // forwardpkts
int parseOptionalFlag(LoadContext& ctx, Value value, std::optional<bool>& field);
int parseDigits(LoadContext& ctx, Value value, int32_t& field);
// optgrp, handle: as copyValue, but "Parameter missing" when there is none.
int copyLinkText(LoadContext& ctx, Value value, Text& field);
int parseEchomailFlavour(LoadContext& ctx, Value value, Flavour& field);
// accessgrp, linkgrp: given once per link.
int parseGroupOnce(LoadContext& ctx, Value value, Text& field);
// findLink for the statements of the configuration being loaded, through
// the load's index of links by address.
Link* findLinkWhileLoading(LoadContext& ctx, std::string_view text);
// The same with the link's position.
LinkIndex::Found findLinkAtWhileLoading(LoadContext& ctx, std::string_view text);
// That no link has the address a link word names: "Link for this area is
// not found!" (or, of a route, "Link not found in Route statement!"), with
// the address and, when the checks know one, where its link went: a later
// aka of that link, an aka that came before any link, or an include that
// failed.
void sayNoLinkHas(LoadContext& ctx, std::string_view word, bool ofRoute);
// For the checks: an aka statement, with its value, that failed for want of
// a link.
void noteAkaWithoutLink(LoadContext& ctx, std::string_view value);

}  // namespace ostrel
