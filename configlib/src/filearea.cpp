// SPDX-License-Identifier: MIT
// File areas and BBS areas: their statements and the lookups by name and by
// link. The file-area options are with the message-area options (area.cpp).
#include <cstring>
#include <utility>

#include "area.h"
#include "filearea.h"
#include "readers.h"

namespace ostrel {
namespace {

int pathNameMissing(LoadContext& ctx) {
    say(ctx, Say::PathNameMissing);
    return 2;
}

// The statements' own steps, on the element each has just added to its list
// (value-initialised) and with a value there.
int parseFileArea(LoadContext& ctx, Value value, Config& config, FileArea& area) {
    area.useAka = config.address.empty() ? nullptr : &config.address.front();
    area.group = '0';

    const char* name = nextWord(ctx, value);
    if (!name) return areaNameMissing(ctx);
    area.areaName = keep(ctx, name);
    if (ctx.options.checks) {
        ctx.areaName = area.areaName;
        if (config.address.empty()) say(ctx, Say::FileAreaBeforeAddress, {.words = {area.areaName.view()}});
    }

    const char* path = nextWord(ctx);
    if (!path) return pathNameMissing(ctx);
    // Stored directories end in a backslash; whether they exist is not checked.
    if (equalsNoCase(path, "Passthrough"))
        area.passthrough = 1;
    else
        area.pathName = keepDirectory(ctx, path);

    std::vector<AreaLink>& links = startAreaLinks(ctx);
    auto finish = [&](int result) { return storeAreaLinks(ctx, area, result); };
    int errors = 0;
    char* word = nextWord(ctx);
    while (word) {
        if (word[0] == '-') {
            errors += parseFileAreaOption(ctx, std::string_view(word + 1, static_cast<size_t>(ctx.tokenEnd - word - 1)), area);
            word = nextWord(ctx);
            continue;
        }
        // Unlike a message area, a stray word ends the statement.
        if (!isAreaLinkWord(word)) {
            wrongAreaToken(ctx, word);
            return finish(errors + 1);
        }
        if (!addAreaLink(ctx, word, area.group, links)) return finish(errors + 1);
    }
    return finish(errors);
}

int parseBbsArea(LoadContext& ctx, Value value, BbsArea& area) {
    const char* name = nextWord(ctx, value);
    if (!name) return areaNameMissing(ctx);
    area.areaName = keep(ctx, name);

    const char* path = nextWord(ctx);
    if (!path) return pathNameMissing(ctx);
    area.pathName = keepDirectory(ctx, path);

    int errors = 0;
    for (char* word = nextWord(ctx); word; word = nextWord(ctx)) {
        if (!equalsNoCase(word, "-d")) {
            wrongAreaToken(ctx, word);
            return errors + 1;
        }
        area.description = parseAreaDescription(ctx);
        if (!area.description) ++errors;
    }
    return errors;
}

}  // namespace

int addFileArea(LoadContext& ctx, Value value, Config& config) {
    if (!value) return parametersMissing(ctx);
    return parseFileArea(ctx, value, config, appendTo(ctx, config.filearea, config.fileareaCount));
}

int addBbsArea(LoadContext& ctx, Value value, Config& config) {
    if (!value) return parametersMissing(ctx);
    return parseBbsArea(ctx, value, appendTo(ctx, config.bbsarea, config.bbsareaCount));
}

const FileArea* findFileArea(const Config& config, std::string_view name) {
    for (const FileArea& area : config.filearea)
        if (area.areaName && equalsNoCase(area.areaName.view(), name)) return &area;
    return nullptr;
}

int isLinkOfFileArea(const Link& link, const FileArea& fileArea) {
    for (const AreaLink& areaLink : fileArea.downlinks)
        if (areaLink.link == &link) return 1;
    return 0;
}

}  // namespace ostrel
