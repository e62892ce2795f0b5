// strings and translate: a chunk's string constants out to a PO catalogue for the translators,
// and their filled-in catalogue back into the chunk.
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive_tool/command.h"
#include "archive_tool/loaded_archive.h"
#include "archive_tool/tool_files.h"
#include "lua_chunk/chunk.h"
#include "lua_chunk/string_catalogue.h"
#include "os/console.h"
#include "os/whole_file.h"
#include "po/po.h"

namespace qd5::tool {

namespace {

// The catalogue's PO-Revision-Date: now, in UTC.
std::string revision_date_now() {
    // The format below writes +0000 as fixed text, so the time must come from std::gmtime; a local
    // time would be labelled with the wrong zone.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // The text takes 21 characters, as in "2031-05-09 14:30+0000", and its terminator. A longer
    // format must still fit, since std::strftime leaves the array's contents unspecified when it
    // runs out of room.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M+0000", std::gmtime(&now));
    return text;
}

// A chunk file, or with a name hash the content of that archive entry, as extract gives it.
Bytes chunk_bytes(const std::filesystem::path& path, std::optional<std::uint32_t> name_hash) {
    // An empty optional, not a zero, means that no hash was given, so an entry whose name hash is
    // 0 can still be asked for.
    if (!name_hash) {
        return read_whole_file(path);
    }
    LoadedArchive archive = load_archive(path);
    return read_content(archive, entry_named(archive, path, *name_hash));
}

// The chunk in a file the user named; a failure names that file.
lua::Chunk read_chunk_named(const Bytes& bytes, const std::filesystem::path& path) {
    try {
        return lua::read_chunk(bytes);
    } catch (const lua::ChunkError& error) {
        // Thrown again as the same type, so a handler for ChunkError still matches and only the
        // message gains the file's name.
        throw lua::ChunkError(display_name(path) + ": " + error.what());
    }
}

// Wraps PoError as read_chunk_named wraps ChunkError. A failure to read the file at all is no
// PoError and goes on unchanged.
po::PoCatalogue read_catalogue(const std::filesystem::path& path) {
    const Bytes bytes = read_whole_file(path);
    try {
        // The view borrows `bytes` and copies nothing, so it is good only until this function
        // returns.
        return po::read_po(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const po::PoError& error) {
        throw po::PoError(display_name(path) + ": " + error.what());
    }
}

// What a command has to say goes beside its output: to standard output when the output went to
// a file, else to standard error.
void report(const std::string& line, const std::optional<std::filesystem::path>& out) {
    if (out) {
        console::print_line(line);
    } else {
        // Standard output carries the catalogue or the chunk itself here, and a report line would
        // end up inside whatever it is piped into.
        console::print_error_line(line);
    }
}

// Prints a heading, then each entry indented by two spaces. `what` has to read on from the count:
// two entries with "texts moved" give "2 texts moved:". An empty list prints nothing, so callers
// pass their lists without testing them.
void report_entries(const std::vector<std::string>& entries, const std::string& what,
                    const std::optional<std::filesystem::path>& out) {
    if (!entries.empty()) {
        report(std::to_string(entries.size()) + " " + what + ":", out);
    }
    for (const std::string& entry : entries) {
        report("  " + entry, out);
    }
}

// Builds a fresh catalogue from the chunk, lets carry_over bring in earlier translations when
// there are sources for them, writes it, and only then reports. `previous` and `compendia` are
// independent: either may be given without the other.
int run_strings(const std::filesystem::path& path, std::optional<std::uint32_t> name_hash,
                const std::optional<std::filesystem::path>& previous,
                const std::vector<std::filesystem::path>& compendia,
                const std::optional<std::filesystem::path>& out) {
    // With a name hash, `path` is the archive, so an error in the entry's chunk is reported under
    // the archive's name.
    const lua::Chunk chunk = read_chunk_named(chunk_bytes(path, name_hash), path);
    // Archive "a.bin" with hash 7 gives "a.bin entry 7"; a plain chunk file gives its name alone.
    const std::string project =
        display_name(path) + (name_hash ? " entry " + std::to_string(*name_hash) : "");
    po::PoCatalogue catalogue = lua::string_catalogue(chunk, {project, revision_date_now()});
    // Gathers the path of each file this run reads, to be handed to write_text_output along with
    // the output path. A new kind of source has to be added here too.
    std::vector<std::filesystem::path> inputs = {path};
    // Stays empty when there was nothing to carry from, which the reports below test before they
    // read it.
    std::optional<po::CarriedOver> carried;
    if (previous || !compendia.empty()) {
        std::vector<po::PoCatalogue> others;
        for (const std::filesystem::path& compendium : compendia) {
            others.push_back(read_catalogue(compendium));
            inputs.push_back(compendium);
        }
        // carry_over works on `catalogue` itself, the one written below, and returns the counts
        // and lists for the reports. With compendia alone, an empty catalogue takes the place of
        // the previous one.
        carried = lua::carry_over(catalogue, chunk,
                                  previous ? read_catalogue(*previous) : po::PoCatalogue{}, others);
        if (previous) {
            inputs.push_back(*previous);
        }
    }
    // Comes before the reports, so a write that throws leaves no message claiming that
    // translations were carried over.
    write_text_output(po::write_po(catalogue), out, inputs);
    // `carried` is also set when only a previous catalogue was given; without the second test the
    // user would read about compendia they never named.
    if (carried && !compendia.empty()) {
        report("filled " + std::to_string(carried->compendium_filled) +
                   " entries from the compendia and offered " +
                   std::to_string(carried->compendium_suggested) +
                   " a translation of a similar text as fuzzy (#| msgid its text)",
               out);
    }
    if (carried && previous) {
        report("carried " + std::to_string(carried->carried) + " translations over from " +
                   display_name(*previous),
               out);
        // A moved entry has the same text under another key path, so its old context is what the
        // translator needs to see; a suggested one, next, has a different text, so there it is the
        // old msgid.
        report_entries(carried->moved,
                       "of its translations carried as fuzzy to their text under another key "
                       "path (previous msgctxt kept as #| msgctxt)",
                       out);
        report_entries(carried->suggested,
                       "of its translations offered as fuzzy to a similar text (previous msgid "
                       "kept as #| msgid)",
                       out);
        // This list and the next two all hold entries kept as obsolete, split by reason, since
        // each reason asks something different of the translator.
        report_entries(carried->vanished,
                       "of its entries kept as obsolete (#~): their text is no longer in this "
                       "chunk",
                       out);
        report_entries(carried->now_fixed,
                       "of its entries kept as obsolete (#~): their text is now a string that "
                       "must stay as it is",
                       out);
        report_entries(carried->superseded,
                       "of its entries kept as obsolete (#~): every entry of their text has a "
                       "translation already",
                       out);
        report_entries(carried->conflicting,
                       "of its entries translate a text already translated otherwise (marked "
                       "fuzzy)",
                       out);
    }
    return 0;
}

// What translate lets through on purpose.
struct TranslateAllowances {
    // Handed to lua::apply_translations as they are, while the flag below is tested by
    // run_translate itself.
    lua::TranslationAllowances checks;
    bool untranslated = false;  // a catalogue that translates nothing
};

// Applies the catalogue to the chunk, refuses a catalogue that does nothing, adjusts the result as
// asked, writes it, and reports last. Unlike run_strings it takes a chunk file only, not an
// archive entry.
int run_translate(const std::filesystem::path& chunk_file, const std::filesystem::path& po_file,
                  const std::optional<std::filesystem::path>& out,
                  std::optional<std::uint8_t> size_t_width, bool strip,
                  const TranslateAllowances& allowed) {
    const lua::Chunk chunk = read_chunk_named(read_whole_file(chunk_file), chunk_file);
    // Not const: the size_t width and the stripping below change the chunk it holds before that is
    // written.
    lua::Translation translation =
        lua::apply_translations(chunk, read_catalogue(po_file), allowed.checks);
    // A chunk with nothing to translate is done as it is: a build script goes on with it.
    const bool nothing_to_translate =
        translation.translated == 0 && translation.fuzzy == 0 && translation.untranslated == 0;
    // With 0 translated, 0 fuzzy and 12 untranslated this throws; with 1 translated and 11
    // untranslated the run goes on. Code-like and protected entries do not count, so a chunk
    // holding nothing else passes. The throw comes before write_output, so a refused run writes no
    // chunk.
    if (translation.translated == 0 && !nothing_to_translate && !allowed.untranslated) {
        // An empty file, a header alone or a template would give back the original script.
        throw lua::TranslationError(
            display_name(po_file) + " translates nothing (" +
            std::to_string(translation.untranslated) + " entries without a translation, " +
            std::to_string(translation.fuzzy) +
            " fuzzy): is it the filled-in catalogue, saved? --allow-untranslated writes the "
            "chunk anyway");
    }
    if (size_t_width) {
        translation.chunk.header.size_t_size = *size_t_width;
    }
    // Comes after apply_translations, which therefore sees the chunk with its debug information
    // still in place.
    if (strip) {
        lua::strip_debug_information(translation.chunk.main);
    }
    // A chunk with nothing to translate is written here as well, so --size-t and --strip take
    // effect on it even though its strings stay the same.
    write_output(lua::write_chunk(translation.chunk), out, {chunk_file, po_file});
    if (nothing_to_translate) {
        report(display_name(chunk_file) + " has nothing to translate (" +
                   std::to_string(translation.code_like) + " code-like entries, kept " +
                   std::to_string(translation.kept) + " protected): its strings are written as " +
                   "they are" + (out ? " into " + display_name(*out) : ""),
               out);
        return 0;
    }
    // Entries and string constants are counted apart. A line may read "translated 40 entries (42
    // string constants, 2 added) into b.luac; skipped 3 fuzzy, left 0 untranslated and 5
    // code-like, kept 1 protected".
    report("translated " + std::to_string(translation.translated) + " entries (" +
               std::to_string(translation.replaced) + " string constants" +
               (translation.added > 0 ? ", " + std::to_string(translation.added) + " added" : "") +
               ")" + (out ? " into " + display_name(*out) : "") + "; skipped " +
               std::to_string(translation.fuzzy) + " fuzzy, left " +
               std::to_string(translation.untranslated) + " untranslated and " +
               std::to_string(translation.code_like) + " code-like, kept " +
               std::to_string(translation.kept) + " protected",
           out);
    // Warnings, not refusals: every translation put in is the team's own, and which of them a
    // CSV file took the fuzzy mark from cannot be told.
    report_entries(translation.emptied,
                   "entries are empty where another entry of their text is translated, as a "
                   "catalogue comes back from CSV (csv2po -t gives a text's translation to one of "
                   "its entries): give them their translation too",
                   out);
    // The chunk is already written by now, so this and the lists around it change neither the
    // output nor the return value.
    if (translation.from_csv) {
        report(display_name(po_file) +
                   " came back from CSV (its header says so), which keeps no fuzzy marks: "
                   "translations a translator had not confirmed may be among the " +
                   std::to_string(translation.translated) +
                   " put in; compare it with the catalogue before the round trip",
               out);
    }
    report_entries(translation.identifier_shaped,
                   "translations of texts shaped like identifiers were put in: check that the "
                   "script shows them to players and hands none of them to the engine as a name",
                   out);
    return 0;
}

}  // namespace

// Registers both subcommands and pushes a callback for each. Parsing fills the shared Options
// later, so the callbacks read and convert the values when they run, not here, where they still
// hold their defaults.
void add_translation_commands(CLI::App& app, Commands& commands) {
    // Only one subcommand runs, so they share one set of values.
    struct Options {
        std::string input;
        // The default is never taken for a hash: the callback looks at the option's count first.
        std::uint32_t name_hash = 0;
        std::string catalogue;
        std::string previous;
        std::vector<std::string> compendia;
        std::string out;
        unsigned size_t_width = 0;
        bool strip = false;
        TranslateAllowances allowed;
    };
    // CLI11 keeps references to these fields, and parsing happens after this function has
    // returned. The callbacks' copies of the pointer keep the fields alive until then, so they
    // must go on capturing it.
    const auto options = std::make_shared<Options>();

    CLI::App* strings = app.add_subcommand(
        "strings", "A PO catalogue of a compiled chunk's string constants, for translators");
    strings->add_option("INPUT", options->input, "A compiled chunk, or an archive with HASH")
        ->required();
    // Optional and positional: "strings FILE" reads a chunk file, "strings FILE 123" entry 123 of
    // an archive. The returned pointer is kept for its count, which alone tells a given 0 from no
    // hash. The app owns the option and has to outlive the callback.
    const CLI::Option* hash =
        strings->add_option("HASH", options->name_hash, "The archive entry's name hash");
    const CLI::Option* previous =
        strings
            ->add_option(
                "--previous", options->previous,
                "Carry the translations of OLD.po, this chunk's catalogue in any form, over")
            ->type_name("OLD.po");
    strings
        ->add_option("--compendium", options->compendia,
                     "Fill entries OLD.po leaves empty from the team's other catalogues, as "
                     "msgmerge -C does (repeatable); nothing of them is kept as obsolete")
        ->type_name("OTHER.po");
    const CLI::Option* strings_out = add_output_option(*strings, options->out);
    commands.push_back({strings, [options, hash, previous, strings_out] {
                            std::vector<std::filesystem::path> compendia;
                            for (const std::string& compendium : options->compendia) {
                                compendia.push_back(path_from_utf8(compendium));
                            }
                            return run_strings(path_from_utf8(options->input),
                                               hash->count() > 0 ? std::optional(options->name_hash)
                                                                 : std::nullopt,
                                               given_path(*previous, options->previous), compendia,
                                               given_path(*strings_out, options->out));
                        }});

    CLI::App* translate =
        app.add_subcommand("translate", "The chunk with the catalogue's translated strings put in");
    // Shares the field with the INPUT of strings, which works because one run parses only one of
    // the two subcommands.
    translate->add_option("CHUNK", options->input, "The compiled chunk")->required();
    translate->add_option("PO", options->catalogue, "The filled-in catalogue")->required();
    const CLI::Option* translate_out = add_output_option(*translate, options->out);
    const CLI::Option* width =
        translate
            ->add_option("--size-t", options->size_t_width,
                         "Write the chunk for a Lua whose size_t has this many bytes")
            ->check(CLI::IsMember({4, 8}));
    translate->add_flag("--strip", options->strip,
                        "Leave out the debug information, as luac -s does");
    translate->add_flag("--allow-untranslated", options->allowed.untranslated,
                        "Write the chunk even when the catalogue translates nothing");
    translate->add_flag("--allow-percent-changes", options->allowed.checks.percent_changes,
                        "Put in translations whose % items (format directives, pattern or date "
                        "items) differ from the original's");
    translate->add_flag("--allow-code-changes", options->allowed.checks.code_changes,
                        "Put in translations of code-like texts (identifiers, file names, "
                        "markup, date formats, patterns)");
    // The check on --size-t admits only 4 and 8, so the cast to one byte loses nothing. Without
    // the option an empty optional is passed and the header's width is left alone.
    commands.push_back({translate, [options, translate_out, width] {
                            return run_translate(
                                path_from_utf8(options->input), path_from_utf8(options->catalogue),
                                given_path(*translate_out, options->out),
                                width->count() > 0 ? std::optional(static_cast<std::uint8_t>(
                                                         options->size_t_width))
                                                   : std::nullopt,
                                options->strip, options->allowed);
                        }});
}

}  // namespace qd5::tool
