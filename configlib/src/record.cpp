#include "ostrel/config.h"

namespace ostrel {

// Every string and list of the record is owned by value, and references
// between records own nothing: destroying the record releases it all once.
void freeConfig(std::unique_ptr<Config> config) { config.reset(); }

}  // namespace ostrel
