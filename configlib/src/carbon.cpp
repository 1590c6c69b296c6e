// Placeholder until this concern lands.
#include "handlers.h"

namespace ostrel {
int addCarbon(LoadContext&, Value, Config&, CarbonKind) { return 1; }
int setCarbonArea(LoadContext&, Value, Config&) { return 1; }
int setCarbonReason(LoadContext&, Value, Config&) { return 1; }
void resolveCarbonAreas(LoadContext&, Config&) {}
}  // namespace ostrel
