// halvorn-host [--plugin PATH] [--locale L] [--trace] <formats|info|frames|audio|sheet|check|compare|demo> ...
#include <fmt/format.h>

#include <string>

#include "halvorn_version.h"
#include "hostapp/cli/commands/commands.h"
#include "hostapp/cli/commands/usage.h"

#ifndef _WIN32
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#endif

#ifdef _WIN32
namespace halvorn::cli {
// Returns the argument vector that main uses from then on and can change the count through the
// pointer, so it has to run before anything reads either.
char** startWindowsProcess(int* argc);  // windows_process_win32.cpp
}
#endif

namespace {
// The first line is the program's name and version (help2man reads it); the second names the
// FFmpeg libraries loaded at run time, which may be newer than those it was built with.
std::string versionText()
{
    std::string text = "halvorn-host " HALVORN_VERSION;
#ifndef _WIN32
    // FFmpeg packs a version into one integer, with the major number from bit 16 up, the minor in
    // the next eight bits and the micro in the lowest eight: 3934308 prints as 60.8.100.
    const auto library = [](const char* name, unsigned version) {
        return fmt::format("{} {}.{}.{}", name, AV_VERSION_MAJOR(version), AV_VERSION_MINOR(version), AV_VERSION_MICRO(version));
    };
    text += fmt::format("\nFFmpeg {}: {}, {}, {}, {}, {}", av_version_info(), library("libavformat", avformat_version()),
                        library("libavcodec", avcodec_version()), library("libavutil", avutil_version()),
                        library("libswscale", swscale_version()), library("libswresample", swresample_version()));
#endif
    return text;
}
}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    argv = halvorn::cli::startWindowsProcess(&argc);
#endif
    using namespace halvorn::cli;
    CLI::App app{"halvorn-host: a command-line host for the Halvorn AVI importer", "halvorn-host"};
    describeUsage(app);
    GlobalOptions options;
    app.add_option("--plugin", options.pluginPath, "the importer library (default: halvorn-avi.so in ../lib or the installed ../lib/halvorn beside this program)");
    app.add_option("--locale", options.locale, "the host's locale for the format's name, e.g. de_DE (default: from LC_ALL, LC_MESSAGES, LANG)");
    app.add_flag("--trace", options.trace, "print a line per selector call on standard error: selector, file, arguments, result, microseconds, thread");
    app.set_version_flag("-V,--version", versionText, "print the version of halvorn-host and of the FFmpeg libraries, then exit");
    // Exactly one command is required, so a line without one fails in the parse and never gets as
    // far as calling action.
    app.require_subcommand(1);
    app.fallthrough();  // the global options may also follow the command

    // All the commands are handed the address of this one variable, which is called only after the
    // parse has succeeded.
    CommandAction action;
    addFormatsCommand(app, &action);
    addInfoCommand(app, &action);
    addFramesCommand(app, &action);
    addAudioCommand(app, &action);
    addSheetCommand(app, &action);
    addCheckCommand(app, &action);
    addCompareCommand(app, &action);
    addDemoCommand(app, &action);
    addHelpCommand(app, &action);
    // A status of zero or more ends the program here; a negative one means carry on to the normal
    // parse.
    if (const int status = checkCommandWord(app, argc, argv); status >= 0) return status;

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 prints the help, version or error text here and returns its own code, of which
        // only zero or not zero is kept.
        const int status = app.exit(e);
        return status == 0 ? exitSuccess : exitUsage;  // --help and --version are a success
    }
    // Kept apart from the parse so that a failure while a command runs exits with exitRefused, not
    // exitUsage.
    try {
        return action(options);
    } catch (const std::exception& e) {
        fmt::print(stderr, "halvorn-host: {}\n", e.what());
        return exitRefused;
    }
}
