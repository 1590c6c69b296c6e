// Placeholder until this concern lands.
#include "handlers.h"

namespace ostrel {
std::optional<std::string> makeUniqueName(const std::string&, const std::string&, const Config&) { return std::nullopt; }
void waitForUniqueNameClock() {}
}  // namespace ostrel
