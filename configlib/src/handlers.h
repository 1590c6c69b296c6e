// SPDX-License-Identifier: MIT
// Every statement handler, for the keyword table that routes to them: each
// module declares its own handlers in its header, and only the table (and
// the tests that call handlers directly) needs them all.
#pragma once

#include "address.h"
#include "area.h"
#include "carbon.h"
#include "filearea.h"
#include "links.h"
#include "loader.h"
#include "pack.h"
#include "readers.h"
#include "remap.h"
#include "route.h"
