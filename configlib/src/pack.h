// SPDX-License-Identifier: MIT
// Packers (pack.cpp): pack, unpack and the per-link packer.
#pragma once

#include "context.h"

namespace ostrel {

int addPack(LoadContext& ctx, Value value, Config& config);
int addUnpack(LoadContext& ctx, Value value, Config& config);
int setLinkPacker(LoadContext& ctx, Value value, Link& link);

}  // namespace ostrel
