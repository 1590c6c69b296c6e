// Placeholder until this concern lands.
#include "handlers.h"

namespace ostrel {
int addAddress(LoadContext&, Value, Config&) { return 1; }
void parseAddress(std::string_view, Address&) {}
std::string formatAddress(const Address&) { return {}; }
int compareAddress(const Address&, const Address&) { return 4; }
const Address* findOwnAddress(const Config&, std::string_view) { return nullptr; }
int isOwnAddress(const Config&, const Address&) { return 0; }
Link* findLinkByAddress(const Config&, const Address&) { return nullptr; }
}  // namespace ostrel
