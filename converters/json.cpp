#include "json.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace ostrel {
namespace {

// Position of every element of a list, keyed by its address: references are
// pointers, and a hub has far too many of them for a search per reference.
using PositionMap = std::unordered_map<const void*, size_t>;

template <typename List>
PositionMap positionsOf(const List& list) {
    PositionMap map;
    map.reserve(list.size());
    size_t i = 0;
    for (const auto& element : list) map.emplace(&element, i++);
    return map;
}

constexpr char hexDigits[] = "0123456789abcdef";

// One line for each field of the record and for each element of its lists,
// the records themselves compact: readable, a grep for an area's name finds
// the whole area, and a hub's file stays close to its compact size.
class JsonWriter {
public:
    explicit JsonWriter(TextSink& out) : out_(out) {}

    void key(std::string_view name) {
        item();
        out_ += '"';
        out_ += name;
        out_ += brokenIntoLines() ? "\": " : "\":";
    }
    // Starts an element of an array.
    void item() {
        if (!first_) out_ += ',';
        if (brokenIntoLines()) newLine(depth_);
        first_ = false;
    }
    void open(char bracket) {
        out_ += bracket;
        ++depth_;
        if (static_cast<size_t>(depth_) < brackets_.size()) brackets_[static_cast<size_t>(depth_)] = bracket;
        first_ = true;
    }
    void close(char bracket) {
        if (brokenIntoLines() && !first_) newLine(depth_ - 1);
        --depth_;
        out_ += bracket;
        first_ = false;
    }

    void null() { out_ += "null"; }
    void boolean(bool value) { out_ += value ? "true" : "false"; }

    template <typename Integer>
    void number(Integer value) {
        static_assert(std::is_integral_v<Integer>);
        // Widen 8-bit values so they print as numbers, keeping their signedness.
        using Wide = std::conditional_t<std::is_signed_v<Integer>, long long, unsigned long long>;
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<Wide>(value));
        out_.append(buffer, static_cast<size_t>(result.ptr - buffer));
    }
    template <typename Enum>
    void enumeration(Enum value) {
        number(static_cast<std::underlying_type_t<Enum>>(value));
    }

    void string(std::string_view text) {
        out_ += '"';
        size_t plainStart = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            auto byte = static_cast<unsigned char>(text[i]);
            if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') continue;
            out_.append(text.data() + plainStart, i - plainStart);
            plainStart = i + 1;
            escape(byte);
        }
        out_.append(text.data() + plainStart, text.size() - plainStart);
        out_ += '"';
    }
    void string(const std::string& text) { string(std::string_view(text)); }
    void string(const MaybeString& text) {
        if (text) string(std::string_view(*text));
        else null();
    }

    void hex(const std::vector<uint8_t>& bytes) {
        out_ += '"';
        for (uint8_t byte : bytes) {
            out_ += hexDigits[byte >> 4];
            out_ += hexDigits[byte & 0x0F];
        }
        out_ += '"';
    }

    void finish() { out_ += '\n'; }

private:
    // Only the document's own fields and the elements of its lists get a
    // line each; an embedded area, like any record, stays on its line.
    bool brokenIntoLines() const { return depth_ == 1 || (depth_ == 2 && brackets_[2] == '['); }
    void newLine(int depth) {
        out_ += '\n';
        out_.append(2 * static_cast<size_t>(depth), ' ');
    }

    void escape(unsigned char byte) {
        switch (byte) {
        case '"': out_ += "\\\""; return;
        case '\\': out_ += "\\\\"; return;
        case '\n': out_ += "\\n"; return;
        case '\t': out_ += "\\t"; return;
        case '\r': out_ += "\\r"; return;
        case '\b': out_ += "\\b"; return;
        case '\f': out_ += "\\f"; return;
        default:
            // Each byte is one character of the same code, so a reader that
            // maps character codes back to bytes gets the original text.
            out_ += "\\u00";
            out_ += hexDigits[byte >> 4];
            out_ += hexDigits[byte & 0x0F];
        }
    }

    TextSink& out_;
    int depth_ = 0;
    std::array<char, 8> brackets_{};   // the records nest five deep at most
    bool first_ = true;
};

class ConfigWriter {
public:
    ConfigWriter(const Config& config, bool withSecrets, TextSink& out)
        : config_(config), withSecrets_(withSecrets), json_(out),
          addressPositions_(positionsOf(config.address)), linkPositions_(positionsOf(config.link)),
          packPositions_(positionsOf(config.pack)) {
        // Only carbon rules point at areas; a hub without them is spared two
        // maps of all its areas.
        if (!config.carbon.empty()) {
            echoareaPositions_ = positionsOf(config.echoarea);
            localareaPositions_ = positionsOf(config.localarea);
        }
    }

    void write() {
        const Config& c = config_;
        json_.open('{');
        number("versionMajor", c.versionMajor);
        number("versionMinor", c.versionMinor);
        string("name", c.name);
        string("location", c.location);
        string("sysop", c.sysop);
        list("address", c.address, [this](const Address& a) { address(a); });
        list("publicDir", c.publicDir, [this](const std::string& s) { json_.string(s); });
        list("link", c.link, [this](const Link& l) { link(l); });
        string("inbound", c.inbound);
        string("outbound", c.outbound);
        string("protinbound", c.protinbound);
        string("listinbound", c.listinbound);
        string("localinbound", c.localinbound);
        string("tempinbound", c.tempinbound);
        string("logfiledir", c.logfiledir);
        string("dupehistorydir", c.dupehistorydir);
        string("nodelistdir", c.nodelistdir);
        string("msgbasedir", c.msgbasedir);
        string("magic", c.magic);
        string("areafixhelp", c.areafixhelp);
        string("filefixhelp", c.filefixhelp);
        string("tempoutbound", c.tempoutbound);
        string("ticoutbound", c.ticoutbound);
        string("fileareabasedir", c.fileareabasedir);
        string("passfileareadir", c.passfileareadir);
        string("semadir", c.semadir);
        string("badfilesdir", c.badfilesdir);
        string("loglevels", c.loglevels);
        json_.key("netMailArea");
        area(c.netMailArea);
        json_.key("dupearea");
        area(c.dupearea);
        json_.key("badarea");
        area(c.badarea);
        list("echoarea", c.echoarea, [this](const Area& a) { area(a); });
        list("localarea", c.localarea, [this](const Area& a) { area(a); });
        list("filearea", c.filearea, [this](const FileArea& a) { fileArea(a); });
        list("bbsarea", c.bbsarea, [this](const BbsArea& a) { bbsArea(a); });
        list("route", c.route, [this](const Route& r) { route(r); });
        list("routefile", c.routefile, [this](const Route& r) { route(r); });
        list("routemail", c.routemail, [this](const Route& r) { route(r); });
        list("pack", c.pack, [this](const Pack& p) { pack(p); });
        list("unpack", c.unpack, [this](const Unpack& u) { unpack(u); });
        string("intab", c.intab);
        string("outtab", c.outtab);
        string("echotosslog", c.echotosslog);
        string("importlog", c.importlog);
        string("linkwithimportlog", c.linkwithimportlog);
        string("lockfile", c.lockfile);
        string("fileareaslog", c.fileareaslog);
        string("longnamelist", c.longnamelist);
        string("filenewareaslog", c.filenewareaslog);
        string("filearclist", c.filearclist);
        string("filepasslist", c.filepasslist);
        string("filedupelist", c.filedupelist);
        string("msgidfile", c.msgidfile);
        list("carbon", c.carbon, [this](const Carbon& r) { carbon(r); });
        number("carbonandquit", c.carbonandquit);
        number("carbonkeepsb", c.carbonkeepsb);
        list("configFiles", c.configFiles, [this](const std::string& s) { json_.string(s); });
        list("remap", c.remap, [this](const Remap& r) { remap(r); });
        number("areafixfrompkt", c.areafixfrompkt);
        number("areafixkillreports", c.areafixkillreports);
        number("areafixkillrequests", c.areafixkillrequests);
        number("areafixmsgsize", c.areafixmsgsize);
        string("areafixsplitstr", c.areafixsplitstr);
        string("publicgroup", c.publicgroup);
        string("reportto", c.reportto);
        number("logechotoscreen", c.logechotoscreen);
        number("separatebundles", c.separatebundles);
        number("defarcmailsize", c.defarcmailsize);
        string("afterunpack", c.afterunpack);
        string("beforepack", c.beforepack);
        number("createdirs", c.createdirs);
        number("longdirnames", c.longdirnames);
        number("splitdirs", c.splitdirs);
        number("adddlc", c.adddlc);
        number("filesingledescline", c.filesingledescline);
        number("filecheckdest", c.filecheckdest);
        number("filefixkillreports", c.filefixkillreports);
        number("filefixkillrequests", c.filefixkillrequests);
        number("filedescpos", c.filedescpos);
        number("dlcdigits", c.dlcdigits);
        number("filemaxdupeage", c.filemaxdupeage);
        number("filefileumask", c.filefileumask);
        number("filedirumask", c.filedirumask);
        secret("filelocalpwd", c.filelocalpwd);
        string("fileldescstring", c.fileldescstring);
        json_.close('}');
        json_.finish();
    }

private:
    void string(std::string_view name, const MaybeString& value) {
        json_.key(name);
        json_.string(value);
    }
    void string(std::string_view name, const std::string& value) {
        json_.key(name);
        json_.string(value);
    }
    void secret(std::string_view name, const MaybeString& value) {
        json_.key(name);
        if (!value) json_.null();
        else if (withSecrets_) json_.string(*value);
        else json_.string(std::string_view("*"));
    }
    template <typename Integer>
    void number(std::string_view name, Integer value) {
        json_.key(name);
        json_.number(value);
    }
    template <typename Enum>
    void enumeration(std::string_view name, Enum value) {
        json_.key(name);
        json_.enumeration(value);
    }
    void optionalFlag(std::string_view name, const std::optional<bool>& value) {
        json_.key(name);
        if (value) json_.boolean(*value);
        else json_.null();
    }
    void group(char value) {
        json_.key("group");
        if (value == 0) json_.null();
        else json_.string(std::string_view(&value, 1));
    }
    // A reference that points into none of the lists (none at all, or one
    // the record does not own) is written as null.
    void reference(std::string_view name, const void* target, const PositionMap& positions) {
        json_.key(name);
        referenceValue(target, positions);
    }
    void referenceValue(const void* target, const PositionMap& positions) {
        auto found = target ? positions.find(target) : positions.end();
        if (found == positions.end()) json_.null();
        else json_.number(found->second);
    }
    template <typename List, typename WriteElement>
    void list(std::string_view name, const List& elements, WriteElement writeElement) {
        json_.key(name);
        json_.open('[');
        for (const auto& element : elements) {
            json_.item();
            writeElement(element);
        }
        json_.close(']');
    }

    void address(const Address& a) {
        json_.open('{');
        number("zone", a.zone);
        number("net", a.net);
        number("node", a.node);
        number("point", a.point);
        string("domain", a.domain);
        json_.close('}');
    }

    void link(const Link& l) {
        json_.open('{');
        json_.key("aka");
        address(l.aka);
        reference("ouraka", l.ouraka, addressPositions_);
        string("name", l.name);
        secret("password", l.password);
        secret("pktpwd", l.pktpwd);
        secret("ticpwd", l.ticpwd);
        secret("areafixpwd", l.areafixpwd);
        secret("filefixpwd", l.filefixpwd);
        secret("bbspwd", l.bbspwd);
        secret("sessionpwd", l.sessionpwd);
        string("handle", l.handle);
        number("autoareacreate", l.autoareacreate);
        number("autofilecreate", l.autofilecreate);
        number("areafix", l.areafix);
        number("filefix", l.filefix);
        number("forwardrequests", l.forwardrequests);
        number("frequestfromuplink", l.frequestfromuplink);
        number("allowemptypktpwd", l.allowemptypktpwd);
        number("forwardpkts", l.forwardpkts);
        reference("packer", l.packer, packPositions_);
        enumeration("echomailflavour", l.echomailflavour);
        string("linkgrp", l.linkgrp);
        string("accessgrp", l.accessgrp);
        string("autoareacreatefile", l.autoareacreatefile);
        string("autofilecreatefile", l.autofilecreatefile);
        string("autoareacreatedefaults", l.autoareacreatedefaults);
        string("autofilecreatedefaults", l.autofilecreatedefaults);
        string("forwardrequestfile", l.forwardrequestfile);
        string("remoterobotname", l.remoterobotname);
        number("pause", l.pause);
        number("autopause", l.autopause);
        number("level", l.level);
        number("arcmailsize", l.arcmailsize);
        optionalFlag("exportSetting", l.exportSetting);
        optionalFlag("importSetting", l.importSetting);
        optionalFlag("mandatorySetting", l.mandatorySetting);
        string("optgrp", l.optgrp);
        json_.close('}');
    }

    void downlinks(const std::vector<AreaLink>& entries) {
        list("downlinks", entries, [this](const AreaLink& e) {
            json_.open('{');
            reference("link", e.link, linkPositions_);
            number("exportOn", e.exportOn);
            number("importOn", e.importOn);
            number("mandatory", e.mandatory);
            json_.close('}');
        });
    }

    void area(const Area& a) {
        json_.open('{');
        string("areaName", a.areaName);
        string("fileName", a.fileName);
        string("description", a.description);
        enumeration("msgBaseType", a.msgBaseType);
        reference("useAka", a.useAka, addressPositions_);
        downlinks(a.downlinks);
        number("purge", a.purge);
        number("max", a.max);
        number("dupeSize", a.dupeSize);
        number("dupeHistory", a.dupeHistory);
        enumeration("dupeCheck", a.dupeCheck);
        number("tinySB", a.tinySB);
        number("manual", a.manual);
        number("optionH", a.optionH);
        number("noPause", a.noPause);
        number("mandatory", a.mandatory);
        number("dosFile", a.dosFile);
        number("levelRead", a.levelRead);
        number("levelWrite", a.levelWrite);
        group(a.group);
        string("optionL", a.optionL);
        string("optionW", a.optionW);
        string("optionR", a.optionR);
        number("ccOff", a.ccOff);
        number("keepSB", a.keepSB);
        json_.close('}');
    }

    void fileArea(const FileArea& a) {
        json_.open('{');
        string("areaName", a.areaName);
        string("pathName", a.pathName);
        string("description", a.description);
        number("passthrough", a.passthrough);
        reference("useAka", a.useAka, addressPositions_);
        downlinks(a.downlinks);
        number("levelRead", a.levelRead);
        number("levelWrite", a.levelWrite);
        number("manual", a.manual);
        number("optionH", a.optionH);
        number("noPause", a.noPause);
        group(a.group);
        string("optionL", a.optionL);
        string("optionW", a.optionW);
        string("optionR", a.optionR);
        json_.close('}');
    }

    void bbsArea(const BbsArea& a) {
        json_.open('{');
        string("areaName", a.areaName);
        string("pathName", a.pathName);
        string("description", a.description);
        json_.close('}');
    }

    void route(const Route& r) {
        json_.open('{');
        enumeration("flavour", r.flavour);
        number("enc", r.enc);
        reference("target", r.target, linkPositions_);
        enumeration("routeVia", r.routeVia);
        string("pattern", r.pattern);
        json_.close('}');
    }

    void pack(const Pack& p) {
        json_.open('{');
        string("packer", p.packer);
        string("call", p.call);
        json_.close('}');
    }

    void unpack(const Unpack& u) {
        json_.open('{');
        number("offset", u.offset);
        json_.key("matchCode");
        json_.hex(u.matchCode);
        json_.key("mask");
        json_.hex(u.mask);
        number("codeSize", u.codeSize);
        string("call", u.call);
        json_.close('}');
    }

    void carbon(const Carbon& r) {
        json_.open('{');
        enumeration("kind", r.kind);
        string("value", r.value);
        string("carbonreason", r.carbonreason);
        json_.key("area");
        carbonArea(r.area);
        string("carbonarea", r.carbonarea);
        number("isEchoArea", r.isEchoArea);
        json_.close('}');
    }

    void carbonArea(const Area* target) {
        if (!target) return json_.null();
        if (target == &config_.badarea) return json_.string(std::string_view("badarea"));
        std::string_view listName;
        auto found = echoareaPositions_.find(target);
        if (found != echoareaPositions_.end()) {
            listName = "echoarea:";
        } else {
            found = localareaPositions_.find(target);
            if (found == localareaPositions_.end()) return json_.null();
            listName = "localarea:";
        }
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, found->second);
        std::string text(listName);
        text.append(buffer, result.ptr);
        json_.string(text);
    }

    void remap(const Remap& r) {
        json_.open('{');
        json_.key("oldAddress");
        address(r.oldAddress);
        json_.key("newAddress");
        address(r.newAddress);
        string("name", r.name);
        json_.close('}');
    }

    const Config& config_;
    bool withSecrets_;
    JsonWriter json_;
    PositionMap addressPositions_;
    PositionMap linkPositions_;
    PositionMap packPositions_;
    PositionMap echoareaPositions_;
    PositionMap localareaPositions_;
};

}  // namespace

void writeJson(const Config& config, bool withSecrets, TextSink& out) {
    ConfigWriter(config, withSecrets, out).write();
}

void writeJson(const Config& config, bool withSecrets, std::string& out) {
    StringSink sink(out);
    writeJson(config, withSecrets, sink);
}

}  // namespace ostrel
