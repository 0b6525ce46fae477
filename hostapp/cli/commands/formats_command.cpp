// formats [--json]: the formats the importer describes, and its registration resources.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <vector>

#include "hostapp/cli/commands/commands.h"
#include "hostapp/cli/plugin/plugin.h"

namespace halvorn::cli {
namespace {

// A 32-bit code as its four characters, most significant first ('AVIV').
std::string fourCharacters(std::uint32_t code)
{
    // Takes the top byte first by shifting 24, 16, 8 and then 0 bits: 0x41564956 gives 'A', 'V',
    // 'I', 'V'. The result has four characters even when some of the bytes are zero.
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
    return text;
}

// A zero-terminated field of fixed width, read no further than the field.
std::string fieldText(const char* field, std::size_t width) { return std::string(field, strnlen(field, width)); }

// The extension list: zero-terminated extensions, an empty one ending the list.
std::vector<std::string> extensionsOf(const char* list, std::size_t width)
{
    // For "avi", zero, "divx", zero, zero, at moves from 0 to 4 to 9, where the empty entry ends
    // the list. The bound is tested before the byte is read, and an extension without a terminator
    // takes the rest of the field and ends the loop.
    std::vector<std::string> extensions;
    std::size_t at = 0;
    while (at < width && list[at] != '\0') {
        std::string extension = fieldText(list + at, width - at);
        // The size has to be read before the next line moves the string away.
        at += extension.size() + 1;
        extensions.push_back(std::move(extension));
    }
    return extensions;
}

// Owns copies of the texts, because the record they come from lives for only one turn of the loop
// in runFormats.
struct Format {
    std::uint32_t typeCode;
    std::uint32_t flags;
    std::string longName;
    std::string shortName;
    std::vector<std::string> extensions;
};

// Collects all formats first and prints afterwards, so a refusal part way still shows the formats
// described up to then, and the exit status tells of it.
int runFormats(const GlobalOptions& options, bool json)
{
    auto loaded = startPlugin(options);
    if (!loaded) return exitRefused;
    const Plugin& plugin = *loaded->plugin;

    std::vector<Format> formats;
    std::int32_t lastResult = resNoError;
    constexpr std::uint32_t kMaxFormats = 1000;  // an importer that never says resNoMoreFormats
    for (std::uint32_t index = 0; index < kMaxFormats; ++index) {
        // Zeroed anew for each index, so a field the importer leaves alone does not carry over
        // from the previous format.
        FormatDescRecord record{};
        // The call passes its two parameters as integers: the format's index, and the address of
        // the record to fill.
        lastResult = plugin.call(selGetFormat, static_cast<std::intptr_t>(index), reinterpret_cast<std::intptr_t>(&record));
        if (lastResult != resNoError) break;
        formats.push_back(Format{record.typeCode, record.formatFlags, fieldText(record.longName, sizeof record.longName),
                                 fieldText(record.shortName, sizeof record.shortName),
                                 extensionsOf(record.extensionList, sizeof record.extensionList)});
    }
    // resNoMoreFormats is the one regular end of the list. Reaching kMaxFormats leaves lastResult
    // at resNoError, which therefore counts as a refusal as well.
    const bool refused = lastResult != resNoMoreFormats;

    if (json) {
        nlohmann::ordered_json out = {{"plugin", plugin.path()}, {"formats", nlohmann::ordered_json::array()}, {"resources", nlohmann::ordered_json::array()}};
        for (const Format& f : formats)
            out["formats"].push_back({{"type", fourCharacters(f.typeCode)}, {"flags", fmt::format("0x{:X}", f.flags)},
                                      {"long_name", f.longName}, {"short_name", f.shortName}, {"extensions", f.extensions}});
        for (const Resource& r : plugin.resources())
            out["resources"].push_back({{"type", r.type}, {"id", r.id}, {"language", r.language}, {"code", resourceCode(r)},
                                        {"size", r.data.size()}});
        // The key is present only after a refusal, so a reader of the JSON can tell a list that
        // was cut short from a complete one.
        if (refused) out["result"] = resultText(lastResult);
        fmt::print("{}\n", out.dump());  // one line, as every JSON halvorn-host prints
    } else {
        fmt::print("plug-in {}\n", plugin.path());
        for (std::size_t i = 0; i < formats.size(); ++i) {
            const Format& f = formats[i];
            fmt::print("format {}: type '{}' flags 0x{:X} name \"{}\" short name \"{}\" extensions {}\n", i,
                       fourCharacters(f.typeCode), f.flags, f.longName, f.shortName, fmt::join(f.extensions, ", "));
        }
        for (const Resource& r : plugin.resources())
            fmt::print("resource {} {} language {}: {} bytes, code '{}'\n", r.type, r.id, r.language, r.data.size(),
                       resourceCode(r));
    }
    // Goes to standard error, which keeps the JSON on standard output a single parseable line.
    if (refused) {
        fmt::print(stderr, "halvorn-host: selGetFormat answered {}\n", resultText(lastResult));
        return exitRefused;
    }
    return exitSuccess;
}

}  // namespace

void addFormatsCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand("formats", "list the formats the importer describes and its resources");
    // On the heap because the flag is written during parsing and read when the action runs, both
    // after this function has returned.
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "print one JSON object on one line");
    command->callback([action, json] { *action = [json](const GlobalOptions& o) { return runFormats(o, *json); }; });
}

}  // namespace halvorn::cli
