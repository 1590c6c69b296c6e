// SPDX-License-Identifier: MIT
#include "squish.h"

#include <utility>

#include "output.h"

namespace ostrel {

void writeSquishConfig(const Config& config, TextSink& out) {
    writeSquishConfigInPieces(config, out, {loadThreads(), Pieces().from, 1024});
}

void writeSquishConfigInPieces(const Config& config, TextSink& out, const Pieces& pieces) {
    writeSquishArea(out, config.netMailArea, SquishKind::NetArea);
    writeSquishArea(out, config.dupearea, SquishKind::DupeArea);
    writeSquishArea(out, config.badarea, SquishKind::BadArea);
    // A hub's area lines: in pieces on several threads.
    for (const auto& [areas, kind] : {std::pair{&config.echoarea, SquishKind::EchoArea},
                                      std::pair{&config.localarea, SquishKind::LocalArea}})
        writeAreasInPieces(*areas, out, pieces,
                           [kind = kind](List<Area>::const_iterator area, size_t count, size_t, TextSink& sink) {
                               for (; count > 0; --count, ++area) writeSquishArea(sink, *area, kind);
                           });
}

void writeSquishArea(TextSink& out, const Area& area, SquishKind kind) {
    if (!area.areaName) return;
    switch (kind) {
    case SquishKind::EchoArea: out += "EchoArea "; break;
    case SquishKind::NetArea: out += "NetArea "; break;
    case SquishKind::LocalArea: out += "LocalArea "; break;
    case SquishKind::DupeArea: out += "DupeArea "; break;
    case SquishKind::BadArea: out += "BadArea "; break;
    }
    out += area.areaName.view();
    if (area.msgBaseType == MsgBaseType::Passthrough || !area.fileName) {
        out += " -0";
    } else {
        out += ' ';
        out += area.fileName.view();
        if (area.msgBaseType == MsgBaseType::Squish) out += " -$";
    }
    if (area.description) {
        out += " -$n\"";
        out += area.description.view();
        out += '"';
    }
    if (area.group != '0' && area.group != 0) {
        out += " -$g";
        out += area.group;
    }
    // Written as the unsigned numbers Squish reads.
    if (area.purge != 0) {
        out += " -$d";
        appendNumber(out, static_cast<uint32_t>(area.purge));
    }
    if (area.max != 0) {
        out += " -$m";
        appendNumber(out, static_cast<uint32_t>(area.max));
    }
    out += " -p";
    appendAddress(out, area.useAka);
    out += '\n';
}

void writeSquishConfig(const Config& config, std::string& out) {
    StringSink sink(out);
    writeSquishConfig(config, sink);
}

void writeSquishArea(std::string& out, const Area& area, SquishKind kind) {
    StringSink sink(out);
    writeSquishArea(sink, area, kind);
}

}  // namespace ostrel
