// Placeholder until this concern lands.
#include "handlers.h"

namespace ostrel {
int addPack(LoadContext&, Value, Config&) { return 1; }
int addUnpack(LoadContext&, Value, Config&) { return 1; }
int setLinkPacker(LoadContext&, Value, Config&, Link&) { return 1; }
}  // namespace ostrel
