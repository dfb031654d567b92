// kesh-pack: lists, checks and extracts the sounds of a Vorlaine audio pack from the command line,
// replaces them, compacts and builds packs and compares two.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pack/pack_format.h"
#include "platform/files/process_settings.h"
#include "platform/files/terminal_text.h"
#include "tools/kesh-pack/commands.h"
#include "tools/kesh-pack/entry_selector.h"
#include "tools/kesh-pack/replacement_argument.h"

namespace {

// An index must name one of the 123 records; anything not all digits is a name.
std::string validSelector(const std::string& selector) {
    // CLI11 takes an empty result as valid and any other text as the error to show.
    if (selector.empty()) return "an empty selector names no entry";
    return kesh::pack_tool::invalidIndexSelector(selector);
}

// An empty path names nothing: said as such, rather than as whatever the system makes of it.
std::string nonEmptyPath(const std::string& path) {
    return path.empty() ? "the path is empty" : "";
}
// Only emptiness is checked here. Whether a path exists is found out when the command opens it, so
// a missing pack gives status 1, not the usage status 2.
const CLI::Validator kPath(nonEmptyPath, "PATH");

// CLI11's own form, with the error (which quotes the arguments) shown escaped, as every message
// is, so that an argument can neither drive the terminal nor forge a line.
std::string escapedFailure(const CLI::App* app, const CLI::Error& error) {
    std::string text = kesh::terminalText(error.what()) + "\n";
    // An app may have no help option, in which case the hint is left out.
    if (app->get_help_ptr())
        text += "Run with " + app->get_help_ptr()->get_name() + " for more information.\n";
    return text;
}

// Output that did not all reach standard output (a full disk, a pipe closed while SIGPIPE is
// ignored) fails the run, whatever the command made of it.
int withOutputChecked(int status) {
    // ferror may report a write that failed long before, in which case fflush need not set errno.
    // Clearing it first keeps a stale value from being named as the cause.
    errno = 0;
    // Both tests are needed: fflush finds a failure in what was still buffered, ferror one in an
    // earlier write.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    kesh::pack_tool::reportError(
        "standard output", errno != 0 ? std::strerror(errno) : "not all of the output was written");
    return kesh::pack_tool::kFailed;
}

}  // namespace

// Declares the subcommands with the variables they fill, parses the arguments, then runs the one
// command that was given. The exit status is 2 for a usage error; otherwise it is the command's
// own, or 1 when an exception escapes or the output could not be written.
int main(int argc, char** argv) {
    kesh::applyProcessSettings();
    CLI::App app{
        "Lists, checks and extracts the sounds of a Vorlaine audio pack, replaces them, "
        "builds new packs and compares two.",
        "kesh-pack"};
    app.failure_message(escapedFailure);
    app.set_version_flag("--version", std::string("kesh-pack ") + KESH_VERSION);
    // Exactly one subcommand has to be given, which the chain of tests at the end relies on.
    app.require_subcommand(1);

    // Shared by all the subcommands as their first positional argument, which works because only
    // one of them runs. For build it holds the folder, for diff the older pack.
    std::string pack;
    bool json = false;
    kesh::pack_tool::ExtractOptions options;
    std::vector<std::string> selectors;

    CLI::App* list = app.add_subcommand("list",
                                        "One row per record: index, name, length, "
                                        "offset, status and what the sound is.");
    list->add_option("PACK", pack, "The .wad file")->required()->check(kPath);
    list->add_flag("--json", json, "Print one JSON document");

    CLI::App* extract = app.add_subcommand(
        "extract", "Write the chosen entries, unchanged, under the last part of their names.");
    extract->add_option("PACK", pack, "The .wad file")->required()->check(kPath);
    // The vector takes one or more selectors, and the validator sees each on its own. So "5 200"
    // is refused for its second index before the pack is opened.
    extract->add_option("SELECTOR", selectors, "An index (0 to 122) or an exact entry name")
        ->required()
        ->check(CLI::Validator(validSelector, "SELECTOR"));

    CLI::App* extractAll =
        app.add_subcommand("extract-all", "Write every entry that has data; go on past failures.");
    extractAll->add_option("PACK", pack, "The .wad file")->required()->check(kPath);

    // The two extract commands take the same options and fill the same struct.
    for (CLI::App* command : {extract, extractAll}) {
        command
            ->add_option("-o,--output", options.folder,
                         "The folder to write into (made if missing)")
            ->check(kPath);
        command->add_flag("--force", options.force, "Replace files that exist");
    }

    CLI::App* check = app.add_subcommand(
        "check", "Report every record that is not empty and is no sound; fail if there is one.");
    check->add_option("PACK", pack, "The .wad file")->required()->check(kPath);
    // Left empty when the option is not given, which selects the check without a template.
    std::string checkLike;
    check
        ->add_option("--like", checkLike,
                     "The original pack: report each record whose name or sound differs from it")
        ->check(kPath);

    kesh::pack_tool::WriteOptions writeOptions;
    std::vector<std::string> replacements;
    CLI::App* replace = app.add_subcommand(
        "replace", "Write a copy of the pack in which the chosen entries hold the given files.");
    replace->add_option("PACK", pack, "The .wad file")->required()->check(kPath);
    replace
        ->add_option("REPLACEMENT", replacements,
                     "SELECTOR=FILE, or SELECTOR=FILE:NEWNAME to rename the entry too")
        ->required()
        ->check(CLI::Validator(kesh::pack_tool::invalidReplacement, "SELECTOR=FILE[:NEWNAME]"));
    CLI::Option* replaceOutput =
        replace->add_option("-o,--output", writeOptions.output, "The new pack")->check(kPath);
    // Giving both options is refused by excludes, giving neither by the callback below, so exactly
    // one target reaches the command.
    replace->add_flag("--in-place", writeOptions.inPlace, "Replace PACK itself, in one rename")
        ->excludes(replaceOutput);
    replace->add_flag("--force", writeOptions.force, "Replace a file that exists");
    replace->add_flag("--match", writeOptions.match,
                      "Convert each file to the rate, channels and encoding of its entry");
    // The callback runs inside parse, so what it throws is caught there as a ParseError and ends
    // with the usage status, before any pack is touched.
    replace->callback([&] {
        if (!writeOptions.inPlace && writeOptions.output.empty())
            throw CLI::RequiredError("-o,--output or --in-place");
    });

    // Kept apart from the options of replace. compact has no --match, so match stays false here.
    kesh::pack_tool::WriteOptions compactOptions;
    CLI::App* compact = app.add_subcommand(
        "compact",
        "Write the smallest pack with the same records: their data in record order, no gaps.");
    compact->add_option("PACK", pack, "The .wad file")->required()->check(kPath);
    CLI::Option* compactOutput =
        compact->add_option("-o,--output", compactOptions.output, "The new pack")->check(kPath);
    compact->add_flag("--in-place", compactOptions.inPlace, "Replace PACK itself, in one rename")
        ->excludes(compactOutput);
    compact->add_flag("--force", compactOptions.force, "Replace a file that exists");
    compact->callback([&] {
        if (!compactOptions.inPlace && compactOptions.output.empty())
            throw CLI::RequiredError("-o,--output or --in-place");
    });

    kesh::pack_tool::BuildOptions buildOptions;
    CLI::App* build = app.add_subcommand(
        "build", "Write a new pack from a folder of files, on a template pack or a list of names.");
    build->add_option("DIR", pack, "The folder of files, named as extract-all writes them")
        ->required()
        ->check(kPath);
    build->add_option("-o,--output", buildOptions.output.output, "The new pack")
        ->required()
        ->check(kPath);
    build
        ->add_option("--like", buildOptions.like,
                     "The template pack: its header, names and the entries no file replaces")
        ->check(kPath);
    // A single "-" passes the path check, as it is not empty, and readNameList then reads standard
    // input.
    build
        ->add_option("--names", buildOptions.names,
                     "The names, one a line, instead of the template's (- reads standard input)")
        ->check(kPath);
    build->add_flag("--force", buildOptions.output.force, "Replace a file that exists");
    // The formats to convert to come from the template's entries, and a list of names has none, so
    // --match is refused without --like.
    build
        ->add_flag("--match", buildOptions.output.match,
                   "Convert each file to the rate, channels and encoding of the template's entry")
        ->needs("--like");
    // At least one source of names is needed. Both may be given: the list then supplies the names,
    // and the template the rest.
    build->callback([&] {
        if (buildOptions.like.empty() && buildOptions.names.empty())
            throw CLI::RequiredError("--like or --names");
    });

    std::string newPack;
    CLI::App* diff = app.add_subcommand(
        "diff", "List the records whose name, length or bytes differ; fail if there is one.");
    diff->add_option("OLD", pack, "The .wad file as it was")->required()->check(kPath);
    diff->add_option("NEW", newPack, "The .wad file as it is")->required()->check(kPath);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version requests arrive here as exceptions too. exit prints their text and
        // returns 0, which is kept; CLI11's various error codes are all turned into 2.
        const int status = app.exit(error);
        return status == 0 ? 0 : kesh::pack_tool::kUsageError;
    }

    // The commands report what fails per pack or entry; what escapes them (libsndfile missing,
    // memory exhausted) ends the run with its reason.
    int status = kesh::pack_tool::kFailed;
    // The status starts as failed, so an exception thrown by a command leaves it at 1.
    try {
        // An App converts to true when it was given on the command line. The last branch needs no
        // test: with one subcommand required, only check remains.
        if (*list)
            status = kesh::pack_tool::list(pack, json);
        else if (*extract)
            status = kesh::pack_tool::extract(pack, selectors, options);
        else if (*extractAll)
            status = kesh::pack_tool::extractAll(pack, options);
        else if (*replace)
            status = kesh::pack_tool::replace(pack, replacements, writeOptions);
        else if (*compact)
            status = kesh::pack_tool::compact(pack, compactOptions);
        else if (*build)
            status = kesh::pack_tool::build(pack, buildOptions);
        else if (*diff)
            status = kesh::pack_tool::diff(pack, newPack);
        else
            status = checkLike.empty() ? kesh::pack_tool::check(pack)
                                       : kesh::pack_tool::check(pack, checkLike);
    } catch (const std::exception& error) {
        // The subject is the first positional argument, so for build the message names the folder
        // rather than a pack.
        kesh::pack_tool::reportError(pack, error.what());
    }
    // Comes last, after a caught exception too, so that buffered output is flushed and a failed
    // write turns even a status of 0 into 1.
    return withOutputChecked(status);
}
