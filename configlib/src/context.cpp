#include <cstdarg>
#include <cstring>

#include "context.h"

namespace ostrel {

void message(LoadContext& ctx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(ctx.out, format, args);
    va_end(args);
}

void errorMessage(LoadContext& ctx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(ctx.err, format, args);
    va_end(args);
}

int parameterMissing(LoadContext& ctx, bool toStandardError) {
    (toStandardError ? errorMessage : message)(ctx, "Line %d: Parameter missing after %s!\n", ctx.lineNumber,
                                               ctx.currentKeyword.c_str());
    return 1;
}

int parametersMissing(LoadContext& ctx) {
    message(ctx, "Line %d: There are parameters missing after %s!\n", ctx.lineNumber, ctx.currentKeyword.c_str());
    return 1;
}

char* nextToken(LoadContext& ctx, char* text, const char* delimiters) {
    char* p = text ? text : ctx.tokenNext;
    if (!p) return nullptr;
    p += std::strspn(p, delimiters);
    if (*p == '\0') {
        ctx.tokenNext = nullptr;
        return nullptr;
    }
    char* end = p + std::strcspn(p, delimiters);
    if (*end == '\0') {
        ctx.tokenNext = nullptr;   // the run reached the end: nothing is left to continue with
    } else {
        *end = '\0';
        ctx.tokenNext = end + 1;
    }
    return p;
}

}  // namespace ostrel
