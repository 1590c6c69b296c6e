// SPDX-License-Identifier: MIT
#include "golded.h"

#include "output.h"

namespace ostrel {

// Writes a GoldEd configuration from a loaded Config: user name and addresses first, then one line
// per area. The whole-file writers end up in writeGoldedConfigInPieces, which hands each area to
// writeGoldedArea; the std::string overloads wrap their target in a StringSink and call the
// TextSink ones.
void writeGoldedConfig(const Config& config, bool areasOnly, TextSink& out) {
    writeGoldedConfigInPieces(config, areasOnly, out, {loadThreads(), Pieces().from, 1024});
}

void writeGoldedConfigInPieces(const Config& config, bool areasOnly, TextSink& out, const Pieces& pieces) {
    if (!areasOnly) {
        out += "username ";
        out += config.sysop.view();
        out += "\n\n";
        for (const Address& address : config.address) {
            out += "Address ";
            appendAddress(out, &address);
            out += '\n';
        }
        out += '\n';
    }
    writeGoldedArea(out, config.netMailArea, GoldedKind::Net);
    // The order matters to the importer: in placeGoldedLocals, one or two local lines in front of
    // the echo areas are taken back as the dupe and the bad area, so these two must stay ahead of
    // them.
    writeGoldedArea(out, config.dupearea, GoldedKind::Local);
    writeGoldedArea(out, config.badarea, GoldedKind::Local);
    writeAreasInPieces(config.echoarea, out, pieces,
                       [](List<Area>::const_iterator area, size_t count, size_t, TextSink& sink) {
                           // Passthrough areas are dropped inside the piece, so a piece of 1024
                           // areas may give fewer lines.
                           for (; count > 0; --count, ++area)
                               if (area->msgBaseType != MsgBaseType::Passthrough)
                                   writeGoldedArea(sink, *area, GoldedKind::Echo);
                       });
    for (const Area& area : config.localarea) writeGoldedArea(out, area, GoldedKind::Local);
}

void writeGoldedArea(TextSink& out, const Area& area, GoldedKind kind) {
    if (!area.areaName || !area.fileName) return;
    out += "areadef ";
    out += area.areaName.view();
    out += " \"";
    // Without a description the name is repeated, as in `areadef TEST "TEST" 0 echo Jam ...`; the
    // importer reads equal texts as no description.
    out += area.description ? area.description.view() : area.areaName.view();
    out += "\" ";
    out += area.group ? area.group : '0';
    switch (kind) {
    case GoldedKind::Echo: out += " echo "; break;
    case GoldedKind::Net: out += " net "; break;
    case GoldedKind::Local: out += " local "; break;
    }
    switch (area.msgBaseType) {
    case MsgBaseType::Squish: out += "Squish "; break;
    case MsgBaseType::Jam: out += "Jam "; break;
    // Any base other than Squish and Jam is written as Opus.
    default: out += "Opus "; break;
    }
    out += area.fileName.view();
    out += ' ';
    appendAddress(out, area.useAka);
    out += '\n';
}

void writeGoldedConfig(const Config& config, bool areasOnly, std::string& out) {
    StringSink sink(out);
    writeGoldedConfig(config, areasOnly, sink);
}

void writeGoldedArea(std::string& out, const Area& area, GoldedKind kind) {
    StringSink sink(out);
    writeGoldedArea(sink, area, kind);
}

}  // namespace ostrel
