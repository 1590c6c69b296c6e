// Placeholder until this concern lands.
#include "handlers.h"

namespace ostrel {
int parseLink(LoadContext&, Value, Config&) { return 1; }
int parseLinkPassword(LoadContext&, Value, MaybeString&) { return 1; }
int parseMainPassword(LoadContext&, Value, Link&) { return 1; }
int parseLinkAka(LoadContext&, Value, Link&) { return 1; }
int parseLinkOuraka(LoadContext&, Value, Config&, Link&) { return 1; }
int parseOnOnly(LoadContext&, Value, int32_t&) { return 1; }
int parseOffOnly(LoadContext&, Value, int32_t&) { return 1; }
int parseOnOrOff(LoadContext&, int32_t&) { return 1; }
int parseSecureOrOn(LoadContext&, Value, int32_t&) { return 1; }
int parseSecureOrOn(LoadContext&, Value, uint8_t&) { return 1; }
int parseOptionalFlag(LoadContext&, Value, std::optional<bool>&) { return 1; }
int parseDigits(LoadContext&, Value, int32_t&) { return 1; }
int parseOptgrp(LoadContext&, Value, MaybeString&) { return 1; }
int parseHandle(LoadContext&, Value, Config&) { return 1; }
int parseEchomailFlavour(LoadContext&, Value, Flavour&) { return 1; }
int parseGroupOnce(LoadContext&, Value, Config&, int) { return 1; }
Link* findLink(const Config&, std::string_view) { return nullptr; }
int isLinkOfArea(const Link&, const Area&) { return 0; }
}  // namespace ostrel
