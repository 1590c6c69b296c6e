// Placeholder until this concern lands.
#include "handlers.h"

namespace ostrel {
int parseRoute(LoadContext&, Value, Config&, std::deque<Route>&, uint32_t&) { return 1; }
}  // namespace ostrel
