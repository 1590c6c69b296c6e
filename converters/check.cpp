// SPDX-License-Identifier: MIT
#include "check.h"

#include <string_view>

#include "json.h"

namespace ostrel {
namespace {

// Folds only A to Z, byte by byte and independent of the locale; other bytes must match exactly.
// The length check comes first, which keeps b[i] in range.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The severity word says it already.
std::string_view withoutWarningWord(std::string_view message) {
    constexpr std::string_view word = "WARNING: ";
    // substr clamps to the message's length, so a message shorter than the word is compared as it
    // is and returned whole. The result is a view into the argument and lives no longer than it.
    return message.substr(0, word.size()) == word ? message.substr(word.size()) : message;
}

// Works on a copy, so the diagnostics of the load stay as they were. The kind decides whether the
// message is rebuilt from keyword, code and suggestion or taken over.
Diagnostic findingOf(const Diagnostic& d, const std::string& configuration) {
    Diagnostic f = d;
    if (f.file.empty()) f.file = configuration;
    switch (d.kind) {
    case Diagnostic::Kind::Failure:
        f.message = d.keyword + " statement failed (error code " + std::to_string(d.code) + ")";
        break;
    case Diagnostic::Kind::Unknown:
        // A known keyword read as unknown was joined to its value by
        // something other than a blank or a tab.
        if (!d.suggestion.empty() && equalsIgnoringCase(d.keyword, d.suggestion)) {
            // The suggestion equals the keyword here apart from case, so offering it as a
            // correction would tell the reader nothing.
            f.message = "keyword " + d.keyword + " is not followed by a blank or a tab, so the line is not read";
            break;
        }
        f.message = "unknown keyword " + d.keyword;
        if (!d.suggestion.empty()) f.message += "; did you mean " + d.suggestion + "?";
        break;
    default:
        f.message = d.severity == Diagnostic::Severity::Warning ? withoutWarningWord(d.message) : d.message;
    }
    return f;
}

bool isError(const Diagnostic& f) { return f.severity == Diagnostic::Severity::Error; }

// Only 1 takes the singular: 0 gives "0 files", 1 gives "1 file".
std::string counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Two passes over the diagnostics: the first ties messages to the failure that follows them, the
// second counts and collects. Failures come after their messages, so one forward pass could not
// tell whether a message belongs to a failed statement.
CheckReport makeCheckReport(const std::string& configuration, const LoadResult& result) {
    CheckReport report;
    report.configuration = configuration;
    report.lines = result.linesRead;
    // Without a record the files, links and areas stay empty or 0, while lines and diagnostics are
    // still reported.
    if (const Config* config = result.config.get()) {
        for (const Text& file : config->configFiles) report.files.emplace_back(file.view());
        report.links = config->link.size();
        report.messageAreas = config->echoarea.size() + config->localarea.size();
        for (const Area* area : {&config->netMailArea, &config->dupearea, &config->badarea})
            if (area->areaName) ++report.messageAreas;
    }
    const std::vector<Diagnostic>& all = result.diagnostics;
    // Which messages are a failed statement's own: those of its line since
    // the failure before it.
    std::vector<bool> ofFailure(all.size(), false);
    std::vector<bool> hasOwn(all.size(), false);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind != Diagnostic::Kind::Failure) continue;
        // Walks back from the failure and stops at the one before it, so no message is claimed by
        // two failures. With messages at 0 and 1 and a failure at 2, all on one line of one file,
        // both messages are marked and hasOwn[2] is set.
        for (size_t j = i; j-- > 0 && all[j].kind != Diagnostic::Kind::Failure;) {
            if (all[j].kind == Diagnostic::Kind::Message && all[j].file == all[i].file && all[j].line == all[i].line) {
                ofFailure[j] = true;
                hasOwn[i] = true;
            }
        }
    }
    for (size_t i = 0; i < all.size(); ++i) {
        const Diagnostic& d = all[i];
        if (d.kind == Diagnostic::Kind::Failure) {
            ++report.errors;
            // The failure is counted but not listed, since its messages stand for it. Two messages
            // and their failure thus give two findings and one error.
            if (hasOwn[i]) continue;
        } else if (d.severity == Diagnostic::Severity::Warning) {
            // A warning counts here even when it belongs to a failed statement; only errors are
            // held back by ofFailure.
            ++report.warnings;
        } else if (!ofFailure[i]) {
            ++report.errors;
        }
        report.findings.push_back(findingOf(d, configuration));
    }
    return report;
}

int checkExitCode(const CheckReport& report, bool strict) {
    return report.errors > 0 || (strict && report.warnings > 0) ? 1 : 0;
}

void writeCheckText(const CheckReport& report, bool strict, bool quiet, TextSink& out) {
    const std::vector<Diagnostic>& findings = report.findings;
    for (size_t i = 0; i < findings.size(); ++i) {
        const Diagnostic& f = findings[i];
        out += f.file;
        out += ':';
        if (f.line > 0) {
            appendNumber(out, f.line);
            out += ':';
        }
        out += isError(f) ? " error: " : " warning: ";
        out += f.message;
        out += '\n';
        // A statement with several findings is shown once, after the last.
        const bool sameNext = i + 1 < findings.size() && findings[i + 1].file == f.file &&
                              findings[i + 1].line == f.line && findings[i + 1].statement == f.statement;
        // Only the next finding is compared, so the statement appears once per run of neighbouring
        // findings that share file, line and statement.
        if (!f.statement.empty() && !sameNext) {
            out += "    ";
            out += f.statement;
            out += '\n';
        }
    }
    if (quiet) return;
    out += report.configuration;
    out += ": ";
    // Uses the exit code's own rule, so the summary and the exit status agree: with 2 warnings and
    // no errors it reads OK, unless strict is set.
    if (checkExitCode(report, strict) == 0) {
        out += "OK: " + counted(report.files.size(), "file", "files") + ", " +
               counted(report.lines, "line", "lines") + ", " + counted(report.links, "link", "links") + ", " +
               counted(report.messageAreas, "message area", "message areas");
        if (report.warnings > 0) out += "; " + counted(report.warnings, "warning", "warnings");
    } else {
        out += counted(report.errors, "error", "errors") + ", " + counted(report.warnings, "warning", "warnings");
    }
    out += '\n';
}

// The layout is written by hand: each literal closes the member before it and opens the next, so
// members must be added or moved together with their commas and quotes.
void writeCheckJson(const CheckReport& report, bool strict, TextSink& out) {
    auto text = [&out](std::string_view value) { appendJsonString(out, value); };
    // "" is no value: null.
    auto textOrNull = [&](std::string_view value) {
        if (value.empty()) out += "null";
        else text(value);
    };
    auto number = [&out](auto value) { appendNumber(out, value); };

    out += "{\n  \"configuration\": ";
    text(report.configuration);
    out += ",\n  \"files\": [";
    for (size_t i = 0; i < report.files.size(); ++i) {
        if (i > 0) out += ", ";
        text(report.files[i]);
    }
    out += "],\n  \"lines\": ";
    number(report.lines);
    out += ",\n  \"links\": ";
    number(report.links);
    out += ",\n  \"messageAreas\": ";
    number(report.messageAreas);
    out += ",\n  \"errors\": ";
    number(report.errors);
    out += ",\n  \"warnings\": ";
    number(report.warnings);
    out += ",\n  \"ok\": ";
    out += checkExitCode(report, strict) == 0 ? "true" : "false";
    out += ",\n  \"diagnostics\": [";
    for (size_t i = 0; i < report.findings.size(); ++i) {
        const Diagnostic& f = report.findings[i];
        // The comma goes before every element but the first, which leaves none trailing.
        out += i > 0 ? ",\n    {" : "\n    {";
        out += "\"severity\": ";
        out += isError(f) ? "\"error\"" : "\"warning\"";
        out += ", \"file\": ";
        text(f.file);
        out += ", \"line\": ";
        if (f.line > 0) number(f.line);
        else out += "null";
        out += ", \"code\": ";
        number(f.code);
        out += ", \"keyword\": ";
        textOrNull(f.keyword);
        out += ", \"message\": ";
        text(f.message);
        out += ", \"statement\": ";
        textOrNull(f.statement);
        // Left out altogether when empty, unlike keyword and statement, which are then null.
        if (!f.suggestion.empty()) {
            out += ", \"suggestion\": ";
            text(f.suggestion);
        }
        out += '}';
    }
    // With no findings the bracket closes at once, giving [] on one line.
    out += report.findings.empty() ? "]\n}\n" : "\n  ]\n}\n";
}

}  // namespace ostrel
