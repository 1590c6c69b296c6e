// Placeholder until this concern lands.
#include "handlers.h"

namespace ostrel {
int addRemap(LoadContext&, Value, Config&) { return 1; }
}  // namespace ostrel
