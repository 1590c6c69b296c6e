// File areas and BBS areas: their statements, the file-area options, and the
// lookups by name and by link.
#include <cstring>
#include <utility>

#include "handlers.h"

namespace ostrel {
namespace {

int pathNameMissing(LoadContext& ctx) {
    message(ctx, "Line %d: There is a pathname missing %s!\n", ctx.lineNumber, ctx.currentKeyword.c_str());
    return 2;
}

// Stored directories end in a backslash; whether they exist is not checked.
std::string directoryWord(const char* word) {
    std::string directory(word);
    if (directory.empty() || directory.back() != '\\') directory += '\\';
    return directory;
}

constexpr std::string_view fileAreaOptions[] = {"a", "lr", "lw", "h", "manual", "nopause", "g", "r", "w", "l", "d"};

// The fields a file area shares with a message area, exchanged both ways.
void swapSharedFields(Area& a, FileArea& f) {
    std::swap(a.useAka, f.useAka);
    std::swap(a.levelRead, f.levelRead);
    std::swap(a.levelWrite, f.levelWrite);
    std::swap(a.manual, f.manual);
    std::swap(a.optionH, f.optionH);
    std::swap(a.noPause, f.noPause);
    std::swap(a.group, f.group);
    std::swap(a.optionL, f.optionL);
    std::swap(a.optionW, f.optionW);
    std::swap(a.optionR, f.optionR);
    std::swap(a.description, f.description);
}

}  // namespace

// The file-area options are message-area options that behave exactly alike,
// so they run on a message area that holds the file area's fields for the call.
int parseFileAreaOption(LoadContext& ctx, const Config& config, char* option, FileArea& area) {
    bool known = false;
    for (std::string_view word : fileAreaOptions) known = known || equalsNoCase(option, word);
    Area scratch;
    if (!known) {
        char none[] = "";   // the refusal of a word that is no option
        return parseAreaOption(ctx, config, none, scratch);
    }
    swapSharedFields(scratch, area);
    const int result = parseAreaOption(ctx, config, option, scratch);
    swapSharedFields(scratch, area);
    return result;
}

int parseFileArea(LoadContext& ctx, Value value, Config& config, FileArea& area) {
    if (!value) return parametersMissing(ctx);
    area = FileArea{};
    area.useAka = config.address.empty() ? nullptr : &config.address.front();
    area.group = '0';

    const char* name = nextWord(ctx, value);
    if (!name) return areaNameMissing(ctx);
    area.areaName = name;

    const char* path = nextWord(ctx);
    if (!path) return pathNameMissing(ctx);
    if (equalsNoCase(path, "Passthrough"))
        area.passthrough = 1;
    else
        area.pathName = directoryWord(path);

    int errors = 0;
    char* word = nextWord(ctx);
    while (word) {
        if (word[0] == '-') {
            errors += parseFileAreaOption(ctx, config, word + 1, area);
            word = nextWord(ctx);
            continue;
        }
        // Unlike a message area, a stray word ends the statement.
        if (!isAreaLinkWord(word)) {
            wrongAreaToken(ctx, word);
            return errors + 1;
        }
        if (!addAreaLink(ctx, word, area.group, area.downlinks, area.downlinkCount)) return errors + 1;
    }
    return errors;
}

int addFileArea(LoadContext& ctx, Value value, Config& config) {
    if (!value) return parametersMissing(ctx);
    return parseFileArea(ctx, value, config, appendTo(config.filearea, config.fileareaCount));
}

int parseBbsArea(LoadContext& ctx, Value value, Config&, BbsArea& area) {
    if (!value) return parametersMissing(ctx);
    area = BbsArea{};

    const char* name = nextWord(ctx, value);
    if (!name) return areaNameMissing(ctx);
    area.areaName = name;

    const char* path = nextWord(ctx);
    if (!path) return pathNameMissing(ctx);
    area.pathName = directoryWord(path);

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

int addBbsArea(LoadContext& ctx, Value value, Config& config) {
    if (!value) return parametersMissing(ctx);
    return parseBbsArea(ctx, value, config, appendTo(config.bbsarea, config.bbsareaCount));
}

const FileArea* findFileArea(const Config& config, std::string_view name) {
    for (const FileArea& area : config.filearea)
        if (area.areaName && equalsNoCase(*area.areaName, name)) return &area;
    return nullptr;
}

int isLinkOfFileArea(const Link& link, const FileArea& fileArea) {
    for (const AreaLink& areaLink : fileArea.downlinks)
        if (areaLink.link == &link) return 1;
    return 0;
}

}  // namespace ostrel
