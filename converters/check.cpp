// SPDX-License-Identifier: MIT
#include "check.h"

#include <optional>
#include <string_view>
#include <utility>

#include "json.h"

namespace ostrel {
namespace {

// Turns the result of loading a configuration into a CheckReport and writes it as text or as JSON.
// makeCheckReport or unreadableReport fills the report; both writers ask checkExitCode for the
// verdict, so the summary line and the "ok" key agree with the exit code as long as all get the
// same `strict`. The diagnostics mix findings with entries that are none: counting needs both
// kinds, while the writers put out findings alone. Both writers compare neighbouring findings, so
// those of one statement have to follow one another.
bool isError(const Diagnostics& all, size_t i) { return all.severity(i) == Diagnostic::Severity::Error; }

std::string counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// The configuration name is set here in every case, and writeCheckJson relies on that: it names
// this file for a finding that has none of its own.
CheckReport makeCheckReport(const std::string& configuration, LoadResult&& result) {
    CheckReport report;
    report.configuration = configuration;
    report.lines = result.linesRead;
    // Without a Config the files, links and areas stay empty or zero, but lines and diagnostics
    // are still reported. The file names are copied, so the report does not need the Config
    // afterwards.
    if (const Config* config = result.config.get()) {
        for (const Text& file : config->configFiles) report.files.emplace_back(file.view());
        report.links = config->link.size();
        report.messageAreas = config->echoarea.size() + config->localarea.size();
        for (const Area* area : {&config->netMailArea, &config->dupearea, &config->badarea})
            if (area->areaName) ++report.messageAreas;
    }
    report.diagnostics = std::move(result.diagnostics);
    const Diagnostics& all = report.diagnostics;
    // A failed statement is counted through its entry that is not a finding, so its error findings
    // must not count again. One failed statement with two error findings is three entries and
    // gives errors = 1.
    for (size_t i = 0; i < all.size(); ++i) {
        if (!all.isFinding(i)) ++report.errors;
        else if (!isError(all, i)) ++report.warnings;
        else if (all.statement(i).empty()) ++report.errors;   // an error of no statement
    }
    return report;
}

CheckReport unreadableReport(std::optional<std::string> configuration, std::string why) {
    CheckReport report;
    report.configuration = std::move(configuration);
    // `why` must not be empty: an empty text here means the configuration was read, and
    // checkExitCode would return 1 instead of 2.
    report.unreadable = std::move(why);
    report.errors = 1;
    return report;
}

int checkExitCode(const CheckReport& report, bool strict) {
    if (!report.unreadable.empty()) return 2;
    return report.errors > 0 || (strict && report.warnings > 0) ? 1 : 0;
}

void writeCheckText(const CheckReport& report, bool strict, bool quiet, TextSink& out) {
    const Diagnostics& all = report.diagnostics;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!all.isFinding(i)) continue;
        out += all.finding(i);
        out += '\n';
        // A statement with several findings is shown once, after the last.
        size_t next = i + 1;
        while (next < all.size() && !all.isFinding(next)) ++next;
        // `next` is now the following finding, or all.size() when there is none, so the size test
        // below has to come before sameStatement.
        const std::string_view statement = all.statement(i);
        if (!statement.empty() && !(next < all.size() && all.sameStatement(i, next))) {
            out += "    ";
            out += escapeControlBytes(statement);
            out += '\n';
        }
    }
    if (quiet) return;
    out += escapeControlBytes(report.configuration.value_or(""));
    out += ": ";
    // With two warnings and no error this branch ends in "; 2 warnings"; under `strict` the exit
    // code is 1, so the other branch writes "0 errors, 2 warnings".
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

void writeCheckJson(const CheckReport& report, bool strict, TextSink& out) {
    JsonDocument json(out);
    // "" is no value: null.
    auto textOrNull = [&json](std::string_view value) {
        if (value.empty()) json.null();
        else json.string(value);
    };
    json.open('{');
    json.key("configuration");
    if (report.configuration) json.string(*report.configuration);
    else json.null();
    json.key("files");
    json.open('[');
    for (const std::string& file : report.files) {
        json.item();
        json.string(file);
    }
    json.close(']');
    for (const auto& [key, count] : {std::pair<const char*, uint64_t>{"lines", report.lines},
                                     {"links", report.links},
                                     {"messageAreas", report.messageAreas},
                                     {"errors", report.errors},
                                     {"warnings", report.warnings}}) {
        json.key(key);
        json.number(count);
    }
    json.key("ok");
    json.boolean(checkExitCode(report, strict) == 0);
    json.key("diagnostics");
    json.open('[');
    // A statement with several findings is written with the first of them;
    // the others name that one, so the document stays linear in the input.
    auto finding = [&](std::string_view severity, std::string_view file, int line, int code, std::string_view keyword,
                       std::string_view message, std::string_view statement, std::string_view suggestion,
                       std::optional<uint64_t> sameStatementAs = std::nullopt) {
        json.item();
        json.open('{');
        json.key("severity");
        json.string(severity);
        json.key("file");
        textOrNull(file);
        json.key("line");
        if (line > 0) json.number(static_cast<uint64_t>(line));
        else json.null();
        json.key("code");
        json.number(static_cast<uint64_t>(code));
        json.key("keyword");
        textOrNull(keyword);
        json.key("message");
        json.string(message);
        json.key("statement");
        if (sameStatementAs) json.null();
        else textOrNull(statement);
        if (sameStatementAs) {
            json.key("sameStatementAs");
            json.number(*sameStatementAs);
        }
        if (!suggestion.empty()) {
            json.key("suggestion");
            json.string(suggestion);
        }
        json.close('}');
    };
    if (!report.unreadable.empty())
        finding("error", report.configuration.value_or(""), 0, 0, "", report.unreadable, "", "");
    const Diagnostics& all = report.diagnostics;
    // The index the next finding gets in the "diagnostics" array; an unreadable report has already
    // used index 0. It can differ from `i`, since entries that are no findings are skipped.
    uint64_t written = report.unreadable.empty() ? 0 : 1;
    size_t firstOfStatement = 0;
    uint64_t firstWritten = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!all.isFinding(i)) continue;
        // Three findings of one statement at indexes 4, 5 and 6: the first sets firstWritten = 4
        // and the other two both refer to 4, because a match leaves the first one in place.
        // `written > firstWritten` keeps the very first finding from being compared before a first
        // one is chosen.
        std::optional<uint64_t> same;
        if (written > firstWritten && !all.statement(i).empty() && all.sameStatement(i, firstOfStatement))
            same = firstWritten;
        else
            firstOfStatement = i, firstWritten = written;
        // A finding of no file is one of the whole configuration.
        const std::string_view file = all.file(i).empty() ? std::string_view(*report.configuration) : all.file(i);
        finding(isError(all, i) ? "error" : "warning", file, all.line(i), all.code(i), all.keyword(i), all.message(i),
                all.statement(i), all.suggestion(i), same);
        ++written;
    }
    json.close(']');
    json.close('}');
    json.finish();
}

}  // namespace ostrel
