// Placeholder until this concern lands.
#include "handlers.h"

namespace ostrel {
int parseArea(LoadContext&, Value, Config&, Area&) { return 1; }
int addEchoArea(LoadContext&, Value, Config&) { return 1; }
int addLocalArea(LoadContext&, Value, Config&) { return 1; }
Area& findEchoArea(Config& c, std::string_view) { return c.badarea; }
}  // namespace ostrel
