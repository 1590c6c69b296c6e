// Carbon-copy rules: a rule keyword opens a rule, carbonarea and
// carbonreason complete the latest one, and after loading each rule is bound
// to its target area.
#include "handlers.h"

namespace ostrel {
namespace {

// The rule a carbonarea or carbonreason line completes, or nullptr (with the
// message printed) when no rule came before it.
Carbon* latestRule(LoadContext& ctx, Config& config) {
    if (config.carbon.empty()) {
        message(ctx, "Line %d: There is no carbon rule before %s!\n", ctx.lineNumber, ctx.currentKeyword.c_str());
        return nullptr;
    }
    return &config.carbon.back();
}

Area* findByName(List<Area>& areas, std::string_view name) {
    for (Area& area : areas)
        if (area.areaName && equalsNoCase(area.areaName.view(), name)) return &area;
    return nullptr;
}

}  // namespace

int addCarbon(LoadContext& ctx, Value value, Config& config, CarbonKind kind) {
    if (!value) return parametersMissing(ctx);
    Carbon& rule = appendTo(ctx, config.carbon, config.carbonCount);
    rule.kind = kind;
    rule.value = keep(ctx, value);
    return 0;
}

int setCarbonArea(LoadContext& ctx, Value value, Config& config) {
    if (!value) return parametersMissing(ctx);
    Carbon* rule = latestRule(ctx, config);
    if (!rule) return 1;
    rule->carbonarea = keep(ctx, value);
    return 0;
}

int setCarbonReason(LoadContext& ctx, Value value, Config& config) {
    if (!value) return parametersMissing(ctx);
    Carbon* rule = latestRule(ctx, config);
    if (!rule) return 1;
    rule->carbonreason = keep(ctx, value);
    return 0;
}

void resolveCarbonAreas(LoadContext& ctx, Config& config) {
    for (Carbon& rule : config.carbon) {
        rule.area = nullptr;
        rule.isEchoArea = 0;
        if (rule.carbonarea) {
            if ((rule.area = findByName(config.echoarea, rule.carbonarea.view())))
                rule.isEchoArea = 1;
            else
                rule.area = findByName(config.localarea, rule.carbonarea.view());
        }
        if (!rule.area) {
            message(ctx, "Could not find area \"%s\" for carbon copy. Use BadArea\n",
                    rule.carbonarea.c_str());
            rule.area = &config.badarea;
        }
    }
}

}  // namespace ostrel
