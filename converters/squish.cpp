// SPDX-License-Identifier: MIT
#include "squish.h"

#include <utility>

#include "output.h"

namespace ostrel {

namespace {

// The echo area's links in Squish's short form: each address only as far as
// it differs from the one before it. The first is whole; then the node
// number alone stands for a node in the same zone and net, and ".point" for
// a point of the same node.
void appendLinks(TextSink& out, const Area& area) {
    const Address* previous = nullptr;
    for (const AreaLink& areaLink : area.downlinks) {
        if (!areaLink.link) continue;
        const Address& a = areaLink.link->aka;
        out += ' ';
        const bool sameNet = previous && previous->zone == a.zone && previous->net == a.net;
        if (!sameNet) {
            appendNumber(out, a.zone);
            out += ':';
            appendNumber(out, a.net);
            out += '/';
        }
        if (!sameNet || previous->node != a.node || a.point == 0) appendNumber(out, a.node);
        if (a.point != 0) {
            out += '.';
            appendNumber(out, a.point);
        }
        previous = &a;
    }
}

}  // namespace

void writeSquishConfig(const Config& config, TextSink& out, bool withLinks) {
    writeSquishConfigInPieces(config, out, {loadThreads(), Pieces().from, 1024}, withLinks);
}

void writeSquishConfigInPieces(const Config& config, TextSink& out, const Pieces& pieces, bool withLinks) {
    writeSquishArea(out, config.netMailArea, SquishKind::NetArea);
    writeSquishArea(out, config.dupearea, SquishKind::DupeArea);
    writeSquishArea(out, config.badarea, SquishKind::BadArea);
    // A hub's area lines: in pieces on several threads.
    for (const auto& [areas, kind] : {std::pair{&config.echoarea, SquishKind::EchoArea},
                                      std::pair{&config.localarea, SquishKind::LocalArea}})
        writeAreasInPieces(*areas, out, pieces,
                           [kind = kind, withLinks](List<Area>::const_iterator area, size_t count, size_t,
                                                    TextSink& sink) {
                               for (; count > 0; --count, ++area) writeSquishArea(sink, *area, kind, withLinks);
                           });
}

void writeSquishArea(TextSink& out, const Area& area, SquishKind kind, bool withLinks) {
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
    if (withLinks && kind == SquishKind::EchoArea) appendLinks(out, area);
    out += '\n';
}

void writeSquishConfig(const Config& config, std::string& out, bool withLinks) {
    StringSink sink(out);
    writeSquishConfig(config, sink, withLinks);
}

void writeSquishArea(std::string& out, const Area& area, SquishKind kind, bool withLinks) {
    StringSink sink(out);
    writeSquishArea(sink, area, kind, withLinks);
}

}  // namespace ostrel
