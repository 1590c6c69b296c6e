// ostrel configuration library: the one public header.
//
// loadConfig() finds, reads and checks the node's configuration and hands the
// caller one Config record; freeConfig() releases it. The records below are
// plain structs whose fields carry the names of the keywords that set them, in
// the order the configuration language documents them.
//
// Lists are std::deque (records other records refer to) or std::vector, and
// every list keeps a count field beside it that always equals its size.
// References between records (an area's useAka, an area link's link, a link's
// ouraka and packer, a route's target, a carbon rule's area) are raw pointers
// into those deques: a deque never moves its elements when it grows at the
// end, so they stay valid for the life of the Config. They own nothing.
//
// Text that may be absent is std::optional<std::string>: absent and empty are
// different values to the loader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

using MaybeString = std::optional<std::string>;

// ---------------------------------------------------------------- records

struct Address {
    uint32_t zone = 0;
    uint32_t net = 0;
    uint32_t node = 0;
    uint32_t point = 0;   // 0 is the node itself
    MaybeString domain;   // at most 31 characters
};

enum class Flavour : uint8_t { Normal = 0, Hold = 1, Crash = 2, Direct = 3, Immediate = 4 };

// Distinct bits; 0 is "none", the kind of an embedded area no statement filled.
enum class MsgBaseType : int32_t { Msg = 1, Squish = 2, Passthrough = 4, Jam = 8 };

enum class DupeCheckMode : uint8_t { Off = 0, Move = 1, Del = 2 };

struct Pack;

struct Link {
    Address aka;
    const Address* ouraka = nullptr;   // element of Config::address, or none
    std::string name;
    MaybeString password;              // each password at most 8 characters
    MaybeString pktpwd;
    MaybeString ticpwd;
    MaybeString areafixpwd;
    MaybeString filefixpwd;
    MaybeString bbspwd;
    MaybeString sessionpwd;
    std::string handle;                // the link's name unless "handle" gave one
    int32_t autoareacreate = 0;
    int32_t autofilecreate = 0;
    int32_t areafix = 0;               // a "link" statement sets 1
    int32_t filefix = 0;               // a "link" statement sets 1
    int32_t forwardrequests = 0;
    int32_t frequestfromuplink = 0;    // a "link" statement sets 1
    int32_t allowemptypktpwd = 0;      // 0 not given, 1 secure, 2 on
    uint8_t forwardpkts = 0;           // 0 not given, 1 secure, 2 on
    const Pack* packer = nullptr;      // element of Config::pack, or none
    Flavour echomailflavour = Flavour::Normal;
    MaybeString linkgrp;
    MaybeString accessgrp;
    MaybeString autoareacreatefile;
    MaybeString autofilecreatefile;
    MaybeString autoareacreatedefaults;
    MaybeString autofilecreatedefaults;
    MaybeString forwardrequestfile;
    MaybeString remoterobotname;
    int32_t pause = 0;
    int32_t autopause = 0;
    uint32_t level = 0;
    uint32_t arcmailsize = 0;
    std::optional<bool> exportSetting;     // "export": on, off or absent
    std::optional<bool> importSetting;     // "import"
    std::optional<bool> mandatorySetting;  // "mandatory" and "manual"
    MaybeString optgrp;
};

struct AreaLink {
    Link* link = nullptr;   // element of Config::link
    uint8_t exportOn = 1;
    uint8_t importOn = 1;
    uint8_t mandatory = 0;
};

// Default-constructed, an Area is in the all-zero empty state of an embedded
// area that no statement filled; an area statement gives it its defaults.
struct Area {
    MaybeString areaName;
    MaybeString fileName;              // absent for a passthrough area
    MaybeString description;
    MsgBaseType msgBaseType{};
    const Address* useAka = nullptr;   // element of Config::address, or none
    std::vector<AreaLink> downlinks;
    uint32_t downlinkCount = 0;
    int32_t purge = 0;
    int32_t max = 0;
    int32_t dupeSize = 0;
    int32_t dupeHistory = 0;
    DupeCheckMode dupeCheck = DupeCheckMode::Off;
    uint8_t tinySB = 0;
    uint8_t manual = 0;
    uint8_t optionH = 0;
    uint8_t noPause = 0;
    uint8_t mandatory = 0;
    uint8_t dosFile = 0;
    int32_t levelRead = 0;
    int32_t levelWrite = 0;
    char group = 0;
    MaybeString optionL;
    MaybeString optionW;
    MaybeString optionR;
    int32_t ccOff = 0;
    int32_t keepSB = 0;
};

struct FileArea {
    MaybeString areaName;
    MaybeString pathName;              // ends in a backslash; absent for passthrough
    MaybeString description;
    int32_t passthrough = 0;
    const Address* useAka = nullptr;
    std::vector<AreaLink> downlinks;
    uint32_t downlinkCount = 0;
    int32_t levelRead = 0;
    int32_t levelWrite = 0;
    uint8_t manual = 0;
    uint8_t optionH = 0;
    uint8_t noPause = 0;
    char group = 0;
    MaybeString optionL;
    MaybeString optionW;
    MaybeString optionR;
};

struct BbsArea {
    MaybeString areaName;
    MaybeString pathName;              // ends in a backslash
    MaybeString description;
};

enum class RouteVia : uint8_t { None = 0, Host = 1, Hub = 2, Boss = 3, NoRoute = 4 };

struct Route {
    Flavour flavour = Flavour::Normal;
    uint8_t enc = 0;
    Link* target = nullptr;            // element of Config::link, or none
    RouteVia routeVia = RouteVia::None;
    std::string pattern;
};

struct Pack {
    std::string packer;
    std::string call;                  // holds "$a" and "$f"
};

struct Unpack {
    int32_t offset = 0;
    std::vector<uint8_t> matchCode;    // codeSize bytes
    std::vector<uint8_t> mask;         // codeSize bytes
    uint32_t codeSize = 0;
    std::string call;                  // holds "$a"
};

enum class CarbonKind : uint8_t { To = 0, From = 1, Kludge = 2, Subj = 3, Text = 4 };

struct Carbon {
    CarbonKind kind = CarbonKind::To;
    std::string value;
    MaybeString carbonreason;
    Area* area = nullptr;              // set after loading: an echo area, a local area or badarea
    MaybeString carbonarea;
    int32_t isEchoArea = 0;
};

struct Remap {
    Address oldAddress;                // zone 0 means any address
    Address newAddress;
    MaybeString name;                  // absent means any name
};

struct Config {
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    MaybeString name;
    MaybeString location;
    MaybeString sysop;
    uint32_t addressCount = 0;
    std::deque<Address> address;       // the first one is the node's main address
    uint32_t publicDirCount = 0;
    std::vector<std::string> publicDir;
    uint32_t linkCount = 0;
    std::deque<Link> link;
    MaybeString inbound;
    MaybeString outbound;
    MaybeString protinbound;
    MaybeString listinbound;
    MaybeString localinbound;
    MaybeString tempinbound;
    MaybeString logfiledir;
    MaybeString dupehistorydir;
    MaybeString nodelistdir;
    MaybeString msgbasedir;            // a directory, or the word "passthrough" as written
    MaybeString magic;
    MaybeString areafixhelp;
    MaybeString filefixhelp;
    MaybeString tempoutbound;
    MaybeString ticoutbound;
    MaybeString fileareabasedir;
    MaybeString passfileareadir;
    MaybeString semadir;
    MaybeString badfilesdir;
    MaybeString loglevels;
    Area netMailArea;
    Area dupearea;
    Area badarea;
    uint32_t echoareaCount = 0;
    std::deque<Area> echoarea;
    uint32_t localareaCount = 0;
    std::deque<Area> localarea;
    uint32_t fileareaCount = 0;
    std::deque<FileArea> filearea;
    uint32_t bbsareaCount = 0;
    std::deque<BbsArea> bbsarea;
    uint32_t routeCount = 0;
    std::deque<Route> route;
    uint32_t routefileCount = 0;
    std::deque<Route> routefile;
    uint32_t routemailCount = 0;
    std::deque<Route> routemail;
    uint32_t packCount = 0;
    std::deque<Pack> pack;
    uint32_t unpackCount = 0;
    std::deque<Unpack> unpack;
    MaybeString intab;
    MaybeString outtab;
    MaybeString echotosslog;
    MaybeString importlog;
    MaybeString linkwithimportlog;
    MaybeString lockfile;
    MaybeString fileareaslog;
    MaybeString longnamelist;
    MaybeString filenewareaslog;
    MaybeString filearclist;
    MaybeString filepasslist;
    MaybeString filedupelist;
    MaybeString msgidfile;
    uint32_t carbonCount = 0;
    std::deque<Carbon> carbon;
    int32_t carbonandquit = 0;
    int32_t carbonkeepsb = 0;
    std::vector<std::string> configFiles;   // here the sequence comes before its count
    uint32_t configFileCount = 0;
    uint32_t remapCount = 0;
    std::deque<Remap> remap;
    int32_t areafixfrompkt = 0;
    int32_t areafixkillreports = 0;
    int32_t areafixkillrequests = 0;
    uint32_t areafixmsgsize = 0;
    MaybeString areafixsplitstr;
    MaybeString publicgroup;
    MaybeString reportto;
    int32_t logechotoscreen = 0;
    int32_t separatebundles = 0;
    uint32_t defarcmailsize = 0;
    MaybeString afterunpack;
    MaybeString beforepack;
    int32_t createdirs = 0;
    int32_t longdirnames = 0;
    int32_t splitdirs = 0;
    int32_t adddlc = 0;
    int32_t filesingledescline = 0;
    int32_t filecheckdest = 0;
    int32_t filefixkillreports = 0;
    int32_t filefixkillrequests = 0;
    uint32_t filedescpos = 0;
    uint32_t dlcdigits = 0;
    uint32_t filemaxdupeage = 0;
    uint32_t filefileumask = 0;
    uint32_t filedirumask = 0;
    MaybeString filelocalpwd;
    MaybeString fileldescstring;

    Config() = default;
    // Records point into each other's lists, so a Config is never copied.
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

private:
    // Moving a record would leave its pointers into the embedded areas
    // behind; only clearConfig moves, and only a new record into place.
    Config& operator=(Config&&) = default;
    friend void clearConfig(Config& config);
};

// ---------------------------------------------------------------- loading

// Finds the configuration file: $OSTREL, then "config", then "config" in the
// directory of $OSTREL (up to its last backslash). Empty when none opens.
std::optional<std::string> locateConfigFile();

// Locates and loads the configuration for a program. Prints every bad line on
// standard output; when any statement failed it prints "Please correct above
// error(s) first!" and ends the process with exit code 1, and it ends the
// process too when no configuration file can be found, and with "Out of
// memory!" on standard error when memory runs out. Returns nullptr when the
// located file cannot be opened.
std::unique_ptr<Config> loadConfig();

// Destroys a record made by loadConfig (passing it on is enough: the record
// releases everything it owns).
void freeConfig(std::unique_ptr<Config> config);

// Sets every field of the record to its empty state, the state of a new
// Config: counts 0, lists empty, texts absent, numbers and flags 0, the three
// embedded areas all zero. What the record held is released, and nothing
// that pointed into it stays valid. The one call of the library that can
// throw: std::bad_alloc when not even a new record's few kilobytes are left,
// and then the record is as it was.
void clearConfig(Config& config);

// The core under loadConfig, for tests and for programs that want to decide
// themselves: reads the named file (or the given text, under the given name)
// into a new record, printing the messages to `out` (and the two standard
// error ones to `err`); a null stream discards its messages. It never ends
// the process and throws nothing. `wasError` tells whether any statement
// failed; `opened` is false when the main file could not be opened (then
// nothing was read). The carbon rules are resolved only when no statement
// failed. A UTF-8 byte-order mark at the very start of a file is skipped.
//
// A load that runs out of memory stops there: `outOfMemory` and `wasError`
// are set, "Out of memory!" goes to `err`, and `config` is null (a record
// cut off in the middle of a statement is no configuration to go on with).
struct LoadResult {
    std::unique_ptr<Config> config;
    bool wasError = false;
    bool opened = false;
    bool outOfMemory = false;
};
//
// Threads: loads may run on several threads at once. Each load keeps its
// state (line number, keyword, working line, tokenizer, error flag) to
// itself, and the library has no other state that a load changes; loads that
// print to the same stream interleave their lines there. A record may be read
// by several threads at once while none changes it. The environment ($HOME)
// is read during a load, so it must not be changed meanwhile.
LoadResult loadConfigFile(const std::string& fileName, FILE* out = stdout, FILE* err = stderr);
LoadResult loadConfigText(std::string_view text, const std::string& fileName = "config",
                          FILE* out = stdout, FILE* err = stderr);

// ---------------------------------------------------------------- addresses

// Fills `address` from its text form zone:net/node.point@domain. Parts the
// text leaves out keep their values, so pass a cleared record. Never fails.
void parseAddress(std::string_view text, Address& address);
// "zone:net/node.point", or "zone:net/node" when the point is 0; never the
// domain. Returns its own string (no shared buffer).
std::string formatAddress(const Address& address);
// How many of zone, net, node and point differ (0 to 4); domains are ignored.
int compareAddress(const Address& a, const Address& b);

// The lookups read the record and hand out what they find for reading: the
// library itself changes nothing it finds through them.
const Address* findOwnAddress(const Config& config, std::string_view text);
int isOwnAddress(const Config& config, const Address& address);
const Link* findLinkByAddress(const Config& config, const Address& address);
// The first link whose aka equals the text read as an address.
const Link* findLink(const Config& config, std::string_view text);
int isLinkOfArea(const Link& link, const Area& area);
int isLinkOfFileArea(const Link& link, const FileArea& fileArea);

// ---------------------------------------------------------------- areas

// The first echo area of that name (ASCII case ignored), else the bad area.
const Area& findEchoArea(const Config& config, std::string_view name);
// The first file area of that name (ASCII case ignored), or nullptr.
const FileArea* findFileArea(const Config& config, std::string_view name);

// ---------------------------------------------------------------- file utilities

// A name with a NUL byte inside names no file: these functions fail for it.
// copyFile and moveFile read any source but a directory (a device, a pipe)
// and never wait for the other end of a pipe to open: a target pipe that no
// one reads fails at once. A failed copy deletes the target only when it is
// a plain file that the copy created or emptied (through a symbolic link,
// the file the link names), never a device, a pipe or the link itself. A
// pipe whose reader quits, or the file size limit, fails the copy (-1)
// instead of ending the process. moveFile deletes a source it copied only
// when that is a plain file.
int moveFile(const std::string& source, const std::string& target);
int copyFile(const std::string& source, const std::string& target);
int fileExists(const std::string& name);
int32_t fileSize(const std::string& name);
int directoryExists(const std::string& name);
int readUint16(FILE* stream);
int writeUint16(FILE* stream, unsigned number);
int readNulTerminated(char* buffer, int bufferSize, FILE* stream);

// ---------------------------------------------------------------- unique names

// An eight-character name with the given extension in `directory`, made from
// a clock-driven counter and the digits of the main address. Returns nothing
// (and changes no state) when the configuration has no own address.
//
// The counter keeps process-wide state: calls from several threads are
// served one at a time (a call that finds another under way polls once a
// second). The counter moves on by one per 36 names and must not run ahead
// of the clock when the process ends, so the first call registers an
// exit-time wait (waitForUniqueNameClock, with atexit): a process that made
// many names quickly ends up to a second later per 36 names it made.
std::optional<std::string> makeUniqueName(const std::string& directory, const std::string& extension,
                                          const Config& config);
// The wait at process end that makeUniqueName registers: returns once the
// clock in seconds has reached the counter.
void waitForUniqueNameClock();

// ---------------------------------------------------------------- strings

int wildcardMatch(const char* text, const char* pattern);
int wildcardMatchNoCase(const char* text, const char* pattern);
char* stripLeading(char* text, const char* set);
char* upperCaseString(char* text);
const char* findLastOccurrence(const char* text, const char* part);

}  // namespace ostrel
