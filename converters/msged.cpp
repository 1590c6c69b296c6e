// SPDX-License-Identifier: MIT
#include "msged.h"

#include "output.h"

namespace ostrel {

void writeMsgedConfig(const Config& config, TextSink& out) {
    writeMsgedConfigInPieces(config, out, {loadThreads(), Pieces().from, 1024});
}

void writeMsgedConfigInPieces(const Config& config, TextSink& out, const Pieces& pieces) {
    out += "Name \"";
    out += config.sysop.view();
    out += "\"\n\n";
    for (const Address& address : config.address) {
        out += "Address ";
        appendAddress(out, &address);
        out += '\n';
    }
    out += '\n';
    if (config.echotosslog) {
        out += "tossLog ";
        out += config.echotosslog.view();
        out += '\n';
    }
    writeMsgedArea(out, config.netMailArea, MsgedForm::Netmail);
    writeMsgedArea(out, config.dupearea, MsgedForm::Echo);
    writeMsgedArea(out, config.badarea, MsgedForm::Echo);
    for (const Area& area : config.localarea)
        if (area.msgBaseType != MsgBaseType::Passthrough) writeMsgedArea(out, area, MsgedForm::Echo);
    writeAreasInPieces(config.echoarea, out, pieces,
                       [](List<Area>::const_iterator area, size_t count, size_t, TextSink& sink) {
                           for (; count > 0; --count, ++area)
                               if (area->msgBaseType != MsgBaseType::Passthrough)
                                   writeMsgedArea(sink, *area, MsgedForm::Echo);
                       });
}

void writeMsgedArea(TextSink& out, const Area& area, MsgedForm form) {
    if (!area.areaName || !area.fileName) return;
    // Types other than Msg and Squish get no prefix, so their line begins directly with "mp8u" or
    // "e8u".
    if (area.msgBaseType == MsgBaseType::Msg) out += "Fido ";
    else if (area.msgBaseType == MsgBaseType::Squish) out += "Squish ";
    out += form == MsgedForm::Netmail ? "mp" : "e";
    out += "8u \"";
    out += area.areaName.view();
    out += "\" ";
    out += area.fileName.view();
    out += ' ';
    // Netmail leaves this field out but keeps both spaces around it: a Msg area N in file F gives
    // Fido mp8u "N" F, two spaces, then the address.
    if (form == MsgedForm::Echo) out += area.areaName.view();
    out += ' ';
    appendAddress(out, area.useAka);
    out += '\n';
}

void writeMsgedConfig(const Config& config, std::string& out) {
    StringSink sink(out);
    writeMsgedConfig(config, sink);
}

void writeMsgedArea(std::string& out, const Area& area, MsgedForm form) {
    StringSink sink(out);
    writeMsgedArea(sink, area, form);
}

}  // namespace ostrel
