// The catalogues of real projects' chunks in gettext's own tools and polib: a script update
// merged with msgmerge keeps the translations, every tool reads every catalogue, and a dropped
// placeholder, pattern item or date item is caught. Host programs: natively only.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lua_chunk/chunk.h"
#include "lua_chunk/code_like.h"
#include "lua_chunk/format_directives.h"
#include "lua_chunk/string_catalogue.h"
#include "po/po.h"
#include "tests/support/lua_corpus.h"
#include "tests/support/run_program.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

#ifdef _WIN32
// Where this is false, the tests built wholly on gettext or polib skip themselves. The last test
// still runs there and leaves out only its msgfmt half.
constexpr bool host_tools = false;  // not run under wine
#else
constexpr bool host_tools = true;
#endif

// Shared by every catalogue built here, with a constant date so that the results do not depend on
// the clock.
const lua::CatalogueHeader header{"corpus", "2024-01-01 00:00+0000"};

po::PoCatalogue read_catalogue(const fs::path& path) {
    const Bytes bytes = read_file(path);
    return po::read_po(std::string(bytes.begin(), bytes.end()));
}

void write_catalogue(const fs::path& path, const po::PoCatalogue& catalogue) {
    test_support::write_file(path, test_support::text_bytes(po::write_po(catalogue)));
}

// A translation that shows whose it is, keeping the line breaks msgfmt -c compares and every
// directive.
std::string translation_of(const std::string& id) {
    // The breaks at both ends stay outside the marks: "\nHi\n" has first 1 and last 3 and becomes
    // "\n译〔Hi〕\n". As the result is built from the id alone, a translation that ends up at another
    // text is recognised.
    const std::size_t first = id.find_first_not_of('\n');
    // An id of nothing but line breaks has no middle to wrap, so it is put on both sides: "\n"
    // becomes "\n译\n", which still begins and ends with a break.
    if (first == std::string::npos) {
        return id + "译" + id;
    }
    const std::size_t last = id.find_last_not_of('\n') + 1;
    return id.substr(0, first) + "译〔" + id.substr(first, last - first) + "〕" + id.substr(last);
}

// What a translator leaves in an entry: code-like texts come translated as themselves.
std::string translator_text(const std::string& id) {
    // The tests use this both to fill a catalogue and to work out what a merged entry should hold,
    // so a change here alters both sides together.
    return lua::code_kind(id) ? id : translation_of(id);
}

void translate_all(po::PoCatalogue& catalogue) {
    for (po::PoEntry& entry : catalogue.entries) {
        if (!entry.is_header()) {
            entry.translation = translator_text(entry.id);
        }
    }
}

// The program runs with `folder` as its working directory, so the arguments can be bare file
// names, and it gets empty input.
test_support::ProgramRun host(const char* program, const fs::path& folder,
                              const std::vector<std::string>& arguments) {
    return test_support::run_program(program, folder, "", arguments);
}

using EntryKey = std::pair<std::optional<std::string>, std::string>;

TEST(GettextTools, AScriptUpdateMergedWithMsgmergeKeepsEveryTranslation) {
    if (!host_tools) {
        GTEST_SKIP() << "gettext's tools and polib are host programs";
    }
    test_support::TempDir folder;
    std::size_t scripts = 0, old_entries = 0, kept = 0, fuzzy = 0, lost = 0, wrong = 0,
                new_entries = 0;
    for (const auto& chunk : test_support::lua_corpus()) {
        if (!fs::exists(chunk.updated)) {
            continue;  // the source does not take two more locals
        }
        SCOPED_TRACE(chunk.source);
        ++scripts;
        const lua::Chunk v1 = lua::read_chunk(read_file(chunk.stripped));
        const lua::Chunk v2 = lua::read_chunk(read_file(chunk.updated));
        po::PoCatalogue translated = lua::string_catalogue(v1, header);
        translate_all(translated);
        write_catalogue(folder.path() / "v1.po", translated);
        write_catalogue(folder.path() / "v2.pot", lua::string_catalogue(v2, header));
        const auto merged_run =
            host("/usr/bin/msgmerge", folder.path(), {"-q", "v1.po", "v2.pot", "-o", "v2.po"});
        ASSERT_EQ(merged_run.exit_status, 0) << merged_run.errors;

        std::set<EntryKey> before;
        for (const po::PoEntry& entry : translated.entries) {
            before.emplace(entry.context, entry.id);
        }
        const po::PoCatalogue merged = read_catalogue(folder.path() / "v2.po");
        for (const po::PoEntry& entry : merged.entries) {
            if (entry.is_header()) {
                continue;
            }
            const bool carried = entry.translation == translator_text(entry.id);
            if (!before.contains({entry.context, entry.id})) {
                // A new code-like entry comes translated as itself from the template.
                ++new_entries;
                wrong += !entry.translation.empty() && entry.translation != entry.id &&
                                 !entry.has_flag("fuzzy")
                             ? 1
                             : 0;
                continue;
            }
            ++old_entries;
            if (entry.has_flag("fuzzy")) {
                ++fuzzy;
            } else if (carried) {
                ++kept;
            } else if (entry.translation.empty()) {
                ++lost;
            } else {
                ++wrong;
                ADD_FAILURE() << entry.id << " became " << entry.translation;
            }
        }
        EXPECT_NO_THROW(lua::apply_translations(v2, merged));
    }
    std::printf(
        "%zu scripts: %zu of %zu translations kept non-fuzzy (%zu fuzzy, %zu lost, %zu "
        "wrong); %zu new entries\n",
        scripts, kept, old_entries, fuzzy, lost, wrong, new_entries);
    EXPECT_GT(scripts, 100u);
    EXPECT_GE(kept * 100, old_entries * 98);
    EXPECT_EQ(wrong, 0u);
}

// What a catalogue says of each entry, whichever tool wrote it (the tools differ in the previous
// msgid lines they keep): obsolete or live, msgctxt, msgid, msgstr, fuzzy.
std::vector<std::tuple<bool, std::string, std::string, std::string, bool>> states_of(
    const po::PoCatalogue& catalogue) {
    std::vector<std::tuple<bool, std::string, std::string, std::string, bool>> states;
    for (const po::PoEntry& entry : catalogue.entries) {
        if (!entry.is_header()) {
            states.emplace_back(entry.obsolete, entry.context.value_or(""), entry.id,
                                entry.translation, entry.has_flag("fuzzy"));
        }
    }
    return states;
}

// What msgmerge --previous writes for `previous` carried into the template `fresh`, with
// `compendia` given with -C.
std::string msgmerged(const fs::path& folder, const po::PoCatalogue& previous,
                      const po::PoCatalogue& fresh,
                      const std::vector<po::PoCatalogue>& compendia = {}) {
    write_catalogue(folder / "previous.po", previous);
    write_catalogue(folder / "fresh.pot", fresh);
    std::vector<std::string> arguments = {"-q", "--previous"};
    for (std::size_t i = 0; i < compendia.size(); ++i) {
        const std::string name = "compendium" + std::to_string(i) + ".po";
        write_catalogue(folder / name, compendia[i]);
        arguments.insert(arguments.end(), {"-C", name});
    }
    arguments.insert(arguments.end(), {"previous.po", "fresh.pot", "-o", "merged.po"});
    const auto merged = host("/usr/bin/msgmerge", folder, arguments);
    EXPECT_EQ(merged.exit_status, 0) << merged.errors;
    const Bytes bytes = read_file(folder / "merged.po");
    return {bytes.begin(), bytes.end()};
}

// Everything after the header entry.
std::string entries_of(const std::string& catalogue) {
    // The first blank line ends the header entry, and the result starts with that blank line. A
    // catalogue without one makes find return npos and substr throw, so this is for catalogues
    // with at least one entry after the header.
    return catalogue.substr(catalogue.find("\n\n"));
}

// A catalogue of (msgctxt, msgid, msgstr) entries after a header.
po::PoCatalogue catalogue_of(const std::vector<std::array<const char*, 3>>& entries) {
    po::PoCatalogue catalogue;
    catalogue.entries.emplace_back().translation = "Content-Type: text/plain; charset=UTF-8\n";
    for (const auto& [context, id, translation] : entries) {
        po::PoEntry& entry = catalogue.entries.emplace_back();
        entry.context = context;
        entry.id = id;
        entry.translation = translation;
    }
    return catalogue;
}

TEST(GettextTools, CarryingOverAKeyPathChangeWritesWhatMsgmergeWrites) {
    if (!host_tools) {
        GTEST_SKIP() << "gettext's tools and polib are host programs";
    }
    // A text wrapped in a call, a key added beside one of the same text, a text dropped.
    const lua::Chunk v1 = lua::read_chunk(read_file("lua_fixtures/moved_v1.s.luac"));
    const lua::Chunk v2 = lua::read_chunk(read_file("lua_fixtures/moved_v2.s.luac"));
    test_support::TempDir folder;
    po::PoCatalogue translated = lua::string_catalogue(v1, header);
    translate_all(translated);
    po::PoCatalogue fresh = lua::string_catalogue(v2, header);
    const std::string by_msgmerge = msgmerged(folder.path(), translated, fresh);

    const po::CarriedOver carried = lua::carry_over(fresh, v2, translated);
    EXPECT_EQ(carried.moved.size(), 2u);
    EXPECT_EQ(carried.vanished.size(), 1u);
    EXPECT_EQ(entries_of(po::write_po(fresh)), entries_of(by_msgmerge));

    // And back: the dropped text returns and takes its obsolete translation again.
    const po::PoCatalogue ours = po::read_po(po::write_po(fresh));
    po::PoCatalogue back = lua::string_catalogue(v1, header);
    const std::string back_by_msgmerge = msgmerged(folder.path(), ours, back);
    const po::CarriedOver returned = lua::carry_over(back, v1, ours);
    EXPECT_EQ(returned.carried, 2u);  // "Same" under title as before, and "Gone" back
    EXPECT_EQ(states_of(back), states_of(po::read_po(back_by_msgmerge)));

    // Translations not yet confirmed stay so wherever they go: to their own entry, to another
    // key path, from a compendium, as obsolete.
    for (po::PoEntry& entry : translated.entries) {
        if (!entry.is_header()) {
            entry.flags.emplace_back("fuzzy");
        }
    }
    po::PoCatalogue compendium = catalogue_of({{"intro", "Same", "同介"}});
    compendium.entries.back().flags.emplace_back("fuzzy");
    po::PoCatalogue unconfirmed = lua::string_catalogue(v2, header);
    const std::string unconfirmed_by_msgmerge =
        msgmerged(folder.path(), translated, unconfirmed, {compendium});
    lua::carry_over(unconfirmed, v2, translated, {compendium});
    EXPECT_EQ(states_of(unconfirmed), states_of(po::read_po(unconfirmed_by_msgmerge)));
}

TEST(GettextTools, SimilarTextsAndCompendiaAreOfferedAsMsgmergeOffersThem) {
    if (!host_tools) {
        GTEST_SKIP() << "gettext's tools and polib are host programs";
    }
    // A text changed a little, one a little more, one all over, one kept; in the team's other
    // catalogues, the same entry of a new text and a text like another.
    const lua::Chunk v1 = lua::read_chunk(read_file("lua_fixtures/similar_v1.s.luac"));
    const lua::Chunk v2 = lua::read_chunk(read_file("lua_fixtures/similar_v2.s.luac"));
    test_support::TempDir folder;
    po::PoCatalogue translated = lua::string_catalogue(v1, header);
    translate_all(translated);
    const std::vector<po::PoCatalogue> compendia = {
        catalogue_of({{"pause", "Game paused", "游戏暂停"}, {"quit", "Quit", "退出"}}),
        catalogue_of({{"menu", "Resume the game!", "继续游戏"},
                      {"goal", "Establish a beachhead.", "建立滩头"}}),
    };
    struct Case {
        const char* name;
        std::vector<po::PoCatalogue> compendia;
        std::size_t suggested;
        std::size_t compendium_filled;
        std::size_t compendium_suggested;
    };
    // With the compendia, goal's exact entry there beats its own similar text, as in msgmerge.
    for (const Case& test :
         {Case{"previous alone", {}, 2, 0, 0}, Case{"with compendia", compendia, 1, 2, 1}}) {
        SCOPED_TRACE(test.name);
        po::PoCatalogue fresh = lua::string_catalogue(v2, header);
        const std::string by_msgmerge = msgmerged(folder.path(), translated, fresh, test.compendia);
        const po::CarriedOver carried = lua::carry_over(fresh, v2, translated, test.compendia);
        EXPECT_EQ(carried.suggested.size(), test.suggested);
        EXPECT_EQ(carried.compendium_filled, test.compendium_filled);
        EXPECT_EQ(carried.compendium_suggested, test.compendium_suggested);
        EXPECT_EQ(entries_of(po::write_po(fresh)), entries_of(by_msgmerge));
    }
}

TEST(GettextTools, EveryToolReadsEveryCatalogue) {
    if (!host_tools) {
        GTEST_SKIP() << "gettext's tools and polib are host programs";
    }
    test_support::TempDir folder;
    std::vector<std::string> names;
    for (const auto& chunk : test_support::lua_corpus()) {
        for (const fs::path& file : {chunk.full, chunk.stripped}) {
            po::PoCatalogue catalogue =
                lua::string_catalogue(lua::read_chunk(read_file(file)), header);
            translate_all(catalogue);
            names.push_back(file.stem().string() + ".po");
            write_catalogue(folder.path() / names.back(), catalogue);
        }
    }
    const std::vector<std::pair<const char*, std::vector<std::string>>> tools = {
        {"/usr/bin/msgcat", {"-o", "out.po"}},
        {"/usr/bin/msgattrib", {"--no-fuzzy", "-o", "out.po"}},
        {"/usr/bin/msgfmt", {"--check", "-o", "out.mo"}},
    };
    std::size_t runs = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        for (const auto& [tool, options] : tools) {
            std::vector<std::string> arguments = options;
            arguments.push_back(name);
            const auto run = host(tool, folder.path(), arguments);
            EXPECT_EQ(run.exit_status, 0) << tool << ": " << run.errors;
            ++runs;
        }
        // A catalogue with no entry but its header is written only when forced.
        fs::remove(folder.path() / "out.po");
        const auto merged = host("/usr/bin/msgmerge", folder.path(),
                                 {"-q", "--force-po", name, name, "-o", "out.po"});
        EXPECT_EQ(merged.exit_status, 0) << merged.errors;
        // What msgmerge wrote is the catalogue itself, read back the same.
        EXPECT_EQ(read_catalogue(folder.path() / "out.po").entries.size(),
                  read_catalogue(folder.path() / name).entries.size());
        ++runs;
    }
    std::printf("%zu catalogues, %zu runs of msgcat, msgattrib, msgfmt -c and msgmerge\n",
                names.size(), runs);
}

TEST(GettextTools, PolibReadingAndSavingChangesNoEntry) {
    if (!host_tools) {
        GTEST_SKIP() << "gettext's tools and polib are host programs";
    }
    test_support::TempDir folder;
    std::vector<std::string> arguments = {"-c",
                                          "import sys, polib\nfor name in sys.argv[1:]:\n    "
                                          "polib.pofile(name).save(name + '.saved')\n"};
    std::vector<std::pair<fs::path, lua::Chunk>> chunks;
    for (const auto& chunk : test_support::lua_corpus()) {
        lua::Chunk read = lua::read_chunk(read_file(chunk.stripped));
        po::PoCatalogue catalogue = lua::string_catalogue(read, header);
        translate_all(catalogue);
        const std::string name = chunk.stripped.stem().string() + ".po";
        write_catalogue(folder.path() / name, catalogue);
        arguments.push_back(name);
        chunks.emplace_back(folder.path() / name, std::move(read));
    }
    const auto run = host("/usr/bin/python3", folder.path(), arguments);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    for (const auto& [name, chunk] : chunks) {
        SCOPED_TRACE(name.string());
        const po::PoCatalogue ours = read_catalogue(name);
        const po::PoCatalogue saved = read_catalogue(name.string() + ".saved");
        ASSERT_EQ(saved.entries.size(), ours.entries.size());
        for (std::size_t i = 0; i < ours.entries.size(); ++i) {
            EXPECT_EQ(saved.entries[i].context, ours.entries[i].context);
            EXPECT_EQ(saved.entries[i].id, ours.entries[i].id);
            EXPECT_EQ(saved.entries[i].translation, ours.entries[i].translation);
        }
        EXPECT_NO_THROW(lua::apply_translations(chunk, saved));
    }
}

// The text with its first string.format directive, or for a text that is no format its first
// pattern or date item, dropped for a word; the text itself when it has none.
std::string without_first_item(const std::string& text) {
    // Decides how an item is cut out: a format's directive may be several characters long, while a
    // pattern or date item is taken as two.
    const bool format = lua::format_conversions(text).has_value();
    // Steps over two characters at a time so that "%%" is passed as a pair. In the format "100%%
    // %d" the search goes from 3 to 6, and the second % of the pair is not taken for the start of
    // a directive.
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2)) {
        // A % at the end of the text, before a space or before a non-ASCII character is an
        // ordinary percent sign, as in "50% off", and is left in.
        if (at + 1 == text.size() || text[at + 1] == ' ' ||
            static_cast<unsigned char>(text[at + 1]) >= 0x80) {
            continue;
        }
        if (!format) {
            // The % and the character after it go: "%Y-%m" becomes "某-%m".
            return text.substr(0, at) + "某" + text.substr(at + 2);
        }
        if (text[at + 1] != '%') {
            // Flags, width and precision come before the conversion letter, so the cut runs up to
            // that letter: "%-5.2f s" becomes "某 s".
            const std::size_t end = text.find_first_of("cdiouxXeEfgGqs", at + 1);
            return text.substr(0, at) + "某" + text.substr(end + 1);
        }
    }
    return text;
}

// The entries msgfmt -c named for their format: one line number each.
std::size_t format_errors(const std::string& errors) {
    // A set, because msgfmt may have more than one complaint about the same entry, and each entry
    // should count once.
    std::set<std::string> lines;
    for (std::size_t at = errors.find("dropped.po:"); at != std::string::npos;
         at = errors.find("dropped.po:", at + 1)) {
        const std::size_t end = errors.find('\n', at);
        const std::string line = errors.substr(at, end - at);
        if (line.find("format") != std::string::npos) {
            // "dropped.po:" is 11 characters long, so the search from 11 finds the colon after the
            // line number, and the key is a text such as "dropped.po:42".
            lines.insert(line.substr(0, line.find(':', 11)));
        }
    }
    return lines.size();
}

// Formats are caught by translate and by msgfmt -c; patterns and date formats, which no flag
// tells msgfmt of, by translate alone.
TEST(GettextTools, EveryDroppedPercentItemIsCaughtByTranslate) {
    test_support::TempDir folder;
    std::size_t formats = 0, others = 0, caught_formats = 0, caught_others = 0, msgfmt_errors = 0;
    // The guard alone: code-like texts may change here.
    const lua::TranslationAllowances code_allowed{.percent_changes = false, .code_changes = true};
    for (const auto& chunk : test_support::lua_corpus()) {
        const lua::Chunk read = lua::read_chunk(read_file(chunk.stripped));
        po::PoCatalogue catalogue = lua::string_catalogue(read, header);
        po::PoCatalogue dropped;
        dropped.entries.push_back(catalogue.entries[0]);
        for (po::PoEntry& entry : catalogue.entries) {
            const std::string translation = without_first_item(entry.id);
            if (entry.is_header() || translation == entry.id) {
                continue;
            }
            const bool format = entry.has_flag("lua-format");
            ++(format ? formats : others);
            entry.translation = translation;
            po::PoCatalogue one;
            one.entries = {entry};
            try {
                lua::apply_translations(read, one, code_allowed);
                ADD_FAILURE() << "accepted: " << entry.translation << " for " << entry.id;
            } catch (const lua::TranslationError& error) {
                const std::string message = error.what();
                const bool named =
                    message.find("msgid " + po::po_quoted(entry.id)) != std::string::npos &&
                    message.find("change their % items") != std::string::npos;
                EXPECT_TRUE(named) << message;
                ++(format ? caught_formats : caught_others);
            }
            // Let through on purpose, it goes in.
            EXPECT_NO_THROW(lua::apply_translations(
                read, one, {.percent_changes = true, .code_changes = true}));
            if (format) {
                dropped.entries.push_back(entry);
            }
        }
        if (!host_tools) {
            continue;
        }
        write_catalogue(folder.path() / "dropped.po", dropped);
        const auto run =
            host("/usr/bin/msgfmt", folder.path(), {"-c", "-o", "out.mo", "dropped.po"});
        EXPECT_EQ(run.exit_status, dropped.entries.size() > 1 ? 1 : 0);
        msgfmt_errors += format_errors(run.errors);
    }
    std::printf(
        "%zu lua-format entries with a directive dropped: %zu refused by translate, %zu by "
        "msgfmt -c; %zu patterns and date formats with an item dropped: %zu refused by "
        "translate\n",
        formats, caught_formats, msgfmt_errors, others, caught_others);
    EXPECT_GT(formats, 50u);
    EXPECT_GT(others, 20u);
    EXPECT_EQ(caught_formats, formats);
    EXPECT_EQ(caught_others, others);
    if (host_tools) {
        EXPECT_EQ(msgfmt_errors, formats);
    }
}

}  // namespace
}  // namespace qd5
