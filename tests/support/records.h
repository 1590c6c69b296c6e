// SPDX-License-Identifier: MIT
// Records built by hand for the writers' tests.
#pragma once

#include <initializer_list>
#include <string>

#include "ostrel/config.h"

namespace testing_support {

// An area as an area statement leaves it: group "0", no options. The texts
// are the literals themselves.
inline ostrel::Area makeArea(const char* name, const char* file, ostrel::MsgBaseType type,
                             const ostrel::Address* aka) {
    ostrel::Area area;
    if (name) area.areaName = ostrel::Text(name);
    if (file) area.fileName = ostrel::Text(file);
    area.msgBaseType = type;
    area.useAka = aka;
    area.group = '0';
    return area;
}

// Views of a message or file area, each as one short text, for tables of
// statements and what they leave in the area.
inline std::string text(const ostrel::Text& value) {
    return value ? "\"" + std::string(value.view()) + "\"" : "none";
}

// Fills a list of a record built by hand, keeping its count.
template <class T>
void fill(ostrel::Config& config, ostrel::List<T>& list, uint32_t& count, std::initializer_list<T> elements) {
    for (const T& element : elements) list.add(config.arena) = element;
    count = static_cast<uint32_t>(list.size());
}

template <class A>
std::string aka(const ostrel::Config& c, const A& a) {
    for (size_t i = 0; i < c.address.size(); ++i)
        if (a.useAka == &c.address[i]) return "address " + std::to_string(i);
    return a.useAka ? "elsewhere" : "none";
}
template <class A>
std::string levels(const ostrel::Config&, const A& a) {
    return std::to_string(a.levelRead) + "/" + std::to_string(a.levelWrite);
}
template <class A>
std::string group(const ostrel::Config&, const A& a) { return std::string(1, a.group); }
template <class A>
std::string words(const ostrel::Config&, const A& a) {
    return text(a.optionR) + " " + text(a.optionW) + " " + text(a.optionL);
}
template <class A>
std::string description(const ostrel::Config&, const A& a) { return text(a.description); }
// Each area link as its address and its export, import and mandatory flags.
template <class A>
std::string links(const ostrel::Config&, const A& a) {
    std::string s;
    for (const ostrel::AreaLink& entry : a.downlinks) {
        if (!s.empty()) s += ", ";
        s += ostrel::formatAddress(entry.link->aka) + " " + std::to_string(entry.exportOn) +
             std::to_string(entry.importOn) + std::to_string(entry.mandatory);
    }
    return s;
}

}  // namespace testing_support
