// SPDX-License-Identifier: MIT
// Carbon-copy rules: a rule keyword opens a rule, carbonarea and
// carbonreason complete the latest one, and after loading each rule is bound
// to its target area.
#include "carbon.h"

namespace ostrel {
namespace {

// The rule a carbonarea or carbonreason line completes, or nullptr (with the
// message printed) when no rule came before it.
Carbon* latestRule(LoadContext& ctx, Config& config) {
    if (config.carbon.empty()) {
        say(ctx, Say::NoCarbonRule);
        return nullptr;
    }
    return &config.carbon.back();
}

// The first area of each name, as a walk through the list would find it.
NoCaseMap<Area*> areasByName(List<Area>& areas) {
    NoCaseMap<Area*> byName;
    byName.reserve(areas.size());
    for (Area& area : areas)
        if (area.areaName) byName.try_emplace(std::string(area.areaName.view()), &area);
    return byName;
}

Area* findIn(const NoCaseMap<Area*>& byName, std::string_view name) {
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

}  // namespace

int addCarbon(LoadContext& ctx, Value value, Config& config, CarbonKind kind) {
    if (!value) return parametersMissing(ctx);
    Carbon& rule = appendTo(ctx, config.carbon, config.carbonCount);
    rule.kind = kind;
    rule.value = keep(ctx, value);
    ctx.carbonPlaces.push_back({ctx.here(), ctx.currentKeyword});
    return 0;
}

int setCarbonArea(LoadContext& ctx, Value value, Config& config) {
    if (!value) return parametersMissing(ctx);
    Carbon* rule = latestRule(ctx, config);
    if (!rule) return 1;
    rule->carbonarea = keep(ctx, value);
    ctx.carbonPlaces.back() = {ctx.here(), ctx.currentKeyword};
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
    if (config.carbon.empty()) return;
    const NoCaseMap<Area*> echoareas = areasByName(config.echoarea);
    const NoCaseMap<Area*> localareas = areasByName(config.localarea);
    size_t index = 0;
    for (Carbon& rule : config.carbon) {
        const LoadContext::CarbonPlace& place = ctx.carbonPlaces[index++];
        rule.area = nullptr;
        rule.isEchoArea = 0;
        if (rule.carbonarea) {
            if ((rule.area = findIn(echoareas, rule.carbonarea.view())))
                rule.isEchoArea = 1;
            else
                rule.area = findIn(localareas, rule.carbonarea.view());
        }
        if (!rule.area) {
            // The message names no line; the diagnostic names the rule's.
            sayOfLoad(ctx, Say::CarbonToBadArea, place.place, place.keyword, {.words = {rule.carbonarea.view()}});
            rule.area = &config.badarea;
        }
    }
}

}  // namespace ostrel
