// Placeholder until this concern lands.
#include "handlers.h"

namespace ostrel {
int addFileArea(LoadContext&, Value, Config&) { return 1; }
int addBbsArea(LoadContext&, Value, Config&) { return 1; }
FileArea* findFileArea(Config&, std::string_view) { return nullptr; }
int isLinkOfFileArea(const Link&, const FileArea&) { return 0; }
}  // namespace ostrel
