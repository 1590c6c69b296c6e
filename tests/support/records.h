// Records built by hand for the writers' tests.
#pragma once

#include "ostrel/config.h"

namespace testing_support {

// An area as an area statement leaves it: group "0", no options.
inline ostrel::Area makeArea(const char* name, const char* file, ostrel::MsgBaseType type,
                             const ostrel::Address* aka) {
    ostrel::Area area;
    if (name) area.areaName = name;
    if (file) area.fileName = file;
    area.msgBaseType = type;
    area.useAka = aka;
    area.group = '0';
    return area;
}

}  // namespace testing_support
