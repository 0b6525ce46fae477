// sheet FILE --out SHEET.png [--columns N] [--rows N] [--width W] [--force]: a contact sheet of a file.
// What the plug-in refuses is marked on the sheet and named on stderr, and the exit status is 1.
#include <fmt/format.h>

#include "hostapp/cli/commands/commands.h"
#include "hostapp/cli/drawing/sheet.h"
#include "hostapp/cli/output/output_target.h"

namespace halvorn::cli {
namespace {

struct SheetCommandOptions {
    std::string file;
    std::string out;
    SheetOptions sheet;
    bool force = false;
};

int runSheet(const GlobalOptions& global, const SheetCommandOptions& o)
{
    // Checked before the plug-in starts, so an output that may not be replaced ends the command
    // with exitUsage and nothing opened.
    if (const std::string existing = existingOutputs({o.out}, o.force); !existing.empty()) {
        fmt::print(stderr, "halvorn-host sheet: {}\n", existing);
        return exitUsage;
    }
    auto loaded = startPlugin(global);
    if (!loaded) return exitRefused;
    // Declared after loaded and so destroyed before it, while the plug-in it was opened with is
    // still held.
    OpenFile file(*loaded->plugin, o.file);
    FileInfoRecord info{};
    if (!describeOpenFile(file, o.file, &info)) return exitRefused;
    const SheetOutcome outcome = writeSheet(*loaded->plugin, file, o.file, info, o.sheet, o.out);
    // A non-empty error stops the command here, whereas entries in outcome.refused still lead to
    // the closing line on stdout, though the status is then exitRefused.
    if (!outcome.error.empty()) {
        fmt::print(stderr, "halvorn-host sheet: {}\n", outcome.error);
        return exitRefused;
    }
    for (const std::string& refusal : outcome.refused) fmt::print(stderr, "halvorn-host sheet: {}\n", refusal);
    fmt::print("contact sheet: {}{}\n", o.out, outcome.refused.empty() ? "" : " (what was refused is marked on it)");
    return outcome.refused.empty() ? exitSuccess : exitRefused;
}

}  // namespace

void addSheetCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand("sheet", "draw a contact sheet: thumbnails of evenly spaced frames and the audio's waveform");
    // Held by both the callback and the action it stores, so the values the parser wrote are still
    // there when runSheet runs.
    auto o = std::make_shared<SheetCommandOptions>();
    command->add_option("FILE", o->file, "an AVI file")->required()->type_name("");
    command->add_option("--out", o->out, "the PNG file to write")->required()->type_name("FILE");
    command->add_option("--columns", o->sheet.columns, "thumbnails per row, 1 to 64")->check(CLI::Range(1, 64).description(""))->type_name("N");
    command->add_option("--rows", o->sheet.rows, "rows of thumbnails, 1 to 64")->check(CLI::Range(1, 64).description(""))->type_name("N");
    command->add_option("--width", o->sheet.width, "the sheet's width in pixels, 64 to 16384")->check(CLI::Range(64, 16384).description(""))->type_name("W");
    addClobberOptions(command, &o->force);
    // The width check sits here because it needs two options at once, and the callback runs when
    // both have been parsed. Each column needs 24 pixels: 10 columns pass at a width of 240 and
    // fail at 239. A failure throws before *action is set, so no sheet is begun.
    command->callback([action, o] {
        if (o->sheet.width < o->sheet.columns * 24)
            throw CLI::ValidationError("--width", fmt::format("{} pixels leave no room for {} columns", o->sheet.width, o->sheet.columns));
        *action = [o](const GlobalOptions& g) { return runSheet(g, *o); };
    });
}

}  // namespace halvorn::cli
