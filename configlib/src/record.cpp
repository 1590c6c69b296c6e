#include "ostrel/config.h"

namespace ostrel {
namespace {

// Last element first: each element's strings and then its own block go back
// to the allocator in the reverse of the order they came from it, so they
// join the free end of the heap instead of being merged piece by piece into
// the middle, which costs several times as much on a hub's record.
template <class T>
void releaseBackToFront(std::deque<T>& list) {
    while (!list.empty()) list.pop_back();
}

}  // namespace

// Every string and list of the record is owned by value, and references
// between records own nothing: destroying the record releases it all once.
void freeConfig(std::unique_ptr<Config> config) {
    if (!config) return;
    Config& c = *config;
    releaseBackToFront(c.remap);
    releaseBackToFront(c.carbon);
    releaseBackToFront(c.unpack);
    releaseBackToFront(c.pack);
    releaseBackToFront(c.routemail);
    releaseBackToFront(c.routefile);
    releaseBackToFront(c.route);
    releaseBackToFront(c.bbsarea);
    releaseBackToFront(c.filearea);
    releaseBackToFront(c.localarea);
    releaseBackToFront(c.echoarea);
    releaseBackToFront(c.link);
    releaseBackToFront(c.address);
    config.reset();
}

// A new record takes the old one's place. Making it is the only step that
// can fail, for want of memory, and then the old record is still whole.
void clearConfig(Config& config) { config = Config(); }

}  // namespace ostrel
