// Reads PO text line by line: comments gather until the keywords of their entry follow, and a
// line that starts with a quote continues the string of the keyword before it.
#include <algorithm>
#include <cctype>

#include "po/catalogue_text.h"
#include "po/charset.h"
#include "po/po.h"

namespace qd5::po {

namespace {

std::string at_line(std::size_t line) {
    return "line " + std::to_string(line);
}

// Carriage returns count as blanks here, and blank text gives an empty view. The result points
// into the argument, so it lives no longer than that text.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool is_octal(char c) {
    return c >= '0' && c <= '7';
}

// Takes a character isxdigit has accepted: 'B' is lowered to 'b' and gives 1 + 10 = 11.
unsigned hex_value(char c) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return static_cast<unsigned>(lower <= '9' ? lower - '0' : lower - 'a' + 10);
}

// The bytes of one quoted string with its C escapes; `text` starts at the opening quote.
std::string unquoted(std::string_view text, std::size_t line) {
    text = trimmed(text);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        throw PoError(at_line(line) + ": expected a string in double quotes");
    }
    // The size check above matters here: a lone quote is both front and back of its text, and
    // would make this length wrap around.
    const std::string_view body = text.substr(1, text.size() - 2);
    std::string bytes;
    for (std::size_t i = 0; i < body.size();) {
        const char c = body[i++];
        // Escaped quotes are consumed together with their backslash further down, so a quote met
        // here has none before it.
        if (c == '"') {
            throw PoError(at_line(line) + ": unescaped double quote inside a string");
        }
        if (c != '\\') {
            bytes.push_back(c);
            continue;
        }
        // For the text "abc\" the last quote was taken as the closing one, which leaves the
        // backslash with nothing to escape.
        if (i == body.size()) {
            throw PoError(at_line(line) + ": string ends in a lone backslash");
        }
        const char escape = body[i++];
        // The two strings run in parallel: the position of the letter in the first is the position
        // of its byte in the second, so an addition must go into both at the same place.
        constexpr std::string_view simple = "ntrabfv\\\"";
        constexpr std::string_view meaning = "\n\t\r\a\b\f\v\\\"";
        unsigned value = 0;
        if (const auto found = simple.find(escape); found != std::string_view::npos) {
            value = static_cast<unsigned char>(meaning[found]);
        } else if (is_octal(escape)) {
            value = static_cast<unsigned>(escape - '0');
            // At most three digits belong to the escape, the first being read already: \1012 is
            // 'A' (65) followed by the character 2.
            for (int digits = 1; digits < 3 && i < body.size() && is_octal(body[i]); ++digits) {
                value = value * 8 + static_cast<unsigned>(body[i++] - '0');
            }
        } else if (escape == 'x') {
            const std::size_t first_digit = i;
            // Hex digits have no fixed count, so reading stops once the value has passed 255; this
            // keeps a long run from overflowing. \x0041 gives 65, while \x123 reaches 291 and is
            // refused below.
            while (i < body.size() && std::isxdigit(static_cast<unsigned char>(body[i])) != 0 &&
                   value <= 0xFF) {
                value = value * 16 + hex_value(body[i++]);
            }
            if (i == first_digit) {
                throw PoError(at_line(line) + ": \\x without hex digits");
            }
        } else {
            throw PoError(at_line(line) + ": unknown escape \\" + std::string(1, escape));
        }
        // Reached by octal escapes too: \777 is 511.
        if (value > 0xFF) {
            throw PoError(at_line(line) + ": escape names a value above 255");
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// The lines of `text`, each without its line break.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
    std::size_t line_number = 0;
    while (!text.empty()) {
        // A last line without a break ends at the end of the text, and the smaller of the two
        // sizes keeps remove_prefix in range. Empty lines are visited and counted, while a final
        // line break adds no extra line.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        visit(line, ++line_number);
    }
}

// The charset the header entry's Content-Type names, read before anything is unquoted: in GBK or
// Big5 the second byte of a character may be a backslash. The header's own text is ASCII.
std::string declared_charset(std::string_view text) {
    // Only an entry whose msgid is empty is the header: a string after `msgid ""` continues the
    // msgid, and then the entry is an ordinary one.
    enum class Stage { before, msgid, header, after } stage = Stage::before;
    std::string header;
    for_each_line(text, [&](std::string_view line, std::size_t) {
        line = trimmed(line);
        if (stage == Stage::before && !line.empty() && line.front() != '#') {
            // Comments and blank lines before the first keyword are skipped, obsolete entries
            // among them since they start with '#'. Any other first keyword line leaves the header
            // empty, and the catalogue then counts as UTF-8.
            stage = line == "msgid \"\"" ? Stage::msgid : Stage::after;
        } else if (stage == Stage::msgid) {
            stage = line.starts_with("msgstr ") ? Stage::header : Stage::after;
            header.append(stage == Stage::header ? line : std::string_view{});
        } else if (stage == Stage::header) {
            if (line.starts_with('"')) {
                header.append(line);
            } else {
                stage = Stage::after;
            }
        }
    });
    constexpr std::string_view key = "charset=";
    const std::size_t at = header.find(key);
    if (at == std::string::npos) {
        return "UTF-8";
    }
    const std::size_t start = at + key.size();
    // The header is still raw here, quotes and escapes included, so the backslash of a written \n
    // ends the name: charset=GBK\n gives GBK.
    const std::size_t end = header.find_first_of(" \t;\\\"", start);
    return header.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool is_utf8_name(std::string_view name) {
    std::string upper;
    for (const char c : name) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // ASCII text is UTF-8 already, so neither needs converting. The bytes are not checked at this
    // point; PoReader::append does that for each string.
    return upper == "UTF-8" || upper == "UTF8" || upper == "ASCII" || upper == "US-ASCII";
}

// `text` in the charset its header names, line by line as UTF-8, so that a line that is not
// valid in that charset is named.
std::string as_utf8(std::string_view text) {
    const std::string name = declared_charset(text);
    if (is_utf8_name(name)) {
        return std::string(text);
    }
    const Charset* charset = known_charset(name);
    if (charset == nullptr) {
        throw PoError("the header declares charset \"" + name +
                      "\", which this reader does not take (it takes " + known_charset_names() +
                      ")");
    }
    if (!charset_available(*charset)) {
        throw PoError("the header declares charset \"" + name +
                      "\", which this system cannot convert; save the catalogue as UTF-8");
    }
    std::string converted;
    // Splitting before converting works because no charset in the table uses the line feed byte
    // inside a longer character. Each line yields exactly one line, blank ones included, so the
    // numbers PoReader reports later still match the original text.
    for_each_line(text, [&](std::string_view line, std::size_t number) {
        const std::optional<std::string> utf8 = to_utf8(line, *charset);
        if (!utf8) {
            throw PoError(at_line(number) + ": not valid " + std::string(charset->name) +
                          " text, the header's charset");
        }
        converted += *utf8 + "\n";
    });
    return converted;
}

// Builds the catalogue as a small state machine. field_ names the string being read, and entry_
// gathers comments and strings until a later comment or keyword, or the end of the text, shows
// that the entry is complete. Blank lines end nothing. An object serves for one read, since read
// moves the catalogue out.
class PoReader {
  public:
    PoCatalogue read(std::string_view text) {
        for_each_line(text, [this](std::string_view line, std::size_t number) {
            this->line(trimmed(line), number);
        });
        // Nothing follows the last entry to complete it, so it is stored here; an entry cut off
        // before its msgstr is refused at this point.
        finish_entry();
        return std::move(catalogue_);
    }

  private:
    enum class Field { none, context, id, translation };

    // A string's next piece, which must be UTF-8 text like the rest of the catalogue.
    void append(std::string_view quoted, std::size_t number) {
        const std::string piece = unquoted(quoted, number);
        // Escapes can produce arbitrary bytes, so the check comes after unquoting. Each piece is
        // checked alone: a character whose bytes are split over two quoted strings is refused.
        if (!valid_utf8(piece)) {
            throw PoError(at_line(number) + ": " + field_name() +
                          " holds bytes that are not UTF-8");
        }
        *current_string() += piece;
    }

    const char* field_name() const {
        switch (field_) {
            case Field::context:
                return "msgctxt";
            case Field::id:
                return "msgid";
            default:
                return "msgstr";
        }
    }

    void line(std::string_view line, std::size_t number) {
        if (line.empty()) {
            return;
        }
        // Must come before the test for '#', which would otherwise take obsolete entries for
        // translator comments.
        if (line.starts_with("#~")) {
            obsolete_line(trimmed(line.substr(2)), number);
        } else if (line.front() == '#') {
            comment(line, number);
        } else if (line.front() == '"') {
            if (field_ == Field::none) {
                throw PoError(at_line(number) + ": a string continues no keyword");
            }
            append(line, number);
        } else {
            keyword(line, number);
        }
    }

    // An obsolete entry's keywords and strings stand behind "#~", its previous msgid behind "#~|":
    // kept, so that a translation whose text comes back in a later script is not lost.
    void obsolete_line(std::string_view rest, std::size_t number) {
        if (rest.empty() || rest.starts_with('|')) {
            return;
        }
        if (rest.front() == '"') {
            if (field_ == Field::none) {
                throw PoError(at_line(number) + ": a string continues no keyword");
            }
            append(rest, number);
            return;
        }
        keyword(rest, number);
        // Set only after keyword has run, because keyword may first store the previous entry and
        // start a new one; set earlier, the mark would land on that previous entry.
        entry_.obsolete = true;
    }

    void comment(std::string_view line, std::size_t number) {
        // Comments belong to the entry below them, so a finished entry is stored before any text
        // is added to entry_.
        start_entry_if_done(number);
        const std::string_view kind = line.substr(0, 2);
        // A line holding just "#" has one character; the smaller start keeps substr from throwing.
        const std::string text(trimmed(line.substr(std::min<std::size_t>(2, line.size()))));
        if (kind == "#.") {
            entry_.extracted_comments.push_back(text);
        } else if (kind == "#:") {
            entry_.references.push_back(text);
        } else if (kind == "#,") {
            std::string_view flags = text;
            // "fuzzy, c-format" becomes the two flags "fuzzy" and "c-format"; blank parts between
            // commas are dropped.
            while (!flags.empty()) {
                const std::size_t comma = std::min(flags.find(','), flags.size());
                if (const std::string_view flag = trimmed(flags.substr(0, comma)); !flag.empty()) {
                    entry_.flags.emplace_back(flag);
                }
                flags.remove_prefix(std::min(comma + 1, flags.size()));
            }
        } else if (kind != "#|") {
            entry_.translator_comments.emplace_back(trimmed(line.substr(1)));
        }
    }

    void keyword(std::string_view line, std::size_t number) {
        const std::size_t space = std::min(line.find_first_of(" \t"), line.size());
        const std::string_view word = line.substr(0, space);
        const std::string_view rest = line.substr(space);
        if (word == "msgctxt") {
            start_entry_if_done(number);
            expect(field_ == Field::none, "msgctxt", number);
            // An entry with msgctxt "" thus holds an empty context rather than none, which
            // is_header tells apart.
            entry_.context.emplace();
            field_ = Field::context;
        } else if (word == "msgid") {
            start_entry_if_done(number);
            expect(field_ == Field::none || field_ == Field::context, "msgid", number);
            field_ = Field::id;
        } else if (word == "msgstr") {
            // No call to start_entry_if_done here: msgstr completes the entry its msgid began, and
            // a second msgstr fails this check.
            expect(field_ == Field::id, "msgstr", number);
            field_ = Field::translation;
        } else if (word == "msgid_plural" || word.starts_with("msgstr[")) {
            throw PoError(at_line(number) + ": plural forms (" + std::string(word) +
                          ") have no place in a catalogue of chunk strings");
        } else {
            throw PoError(at_line(number) + ": unknown keyword \"" + std::string(word) + "\"");
        }
        // Zero means not yet set, as lines count from 1. The first keyword sets it, so comments
        // above the entry do not count.
        if (entry_.line == 0) {
            entry_.line = number;
        }
        current_string()->clear();
        append(rest, number);
    }

    static void expect(bool in_order, const char* word, std::size_t number) {
        if (!in_order) {
            throw PoError(at_line(number) + ": " + word + " out of order (msgctxt, msgid, msgstr)");
        }
    }

    std::string* current_string() {
        switch (field_) {
            case Field::context:
                return &*entry_.context;
            case Field::id:
                return &entry_.id;
            default:
                return &entry_.translation;
        }
    }

    // A comment or a msgctxt/msgid after a msgstr begins the next entry.
    void start_entry_if_done(std::size_t number) {
        if (field_ == Field::translation) {
            // After this field_ is none, so the order checks in keyword see a fresh entry. A
            // comment between msgctxt and msgid passes through here untouched, but one between
            // msgid and msgstr throws.
            finish_entry();
        } else if (field_ != Field::none && field_ != Field::context) {
            throw PoError(at_line(number) + ": entry has a msgid but no msgstr");
        }
    }

    void finish_entry() {
        // Comments with no keyword after them are not stored as an entry, so those at the end of
        // the text are dropped.
        if (field_ == Field::none) {
            return;
        }
        if (field_ != Field::translation) {
            throw PoError(at_line(entry_.line) + ": entry has no msgstr");
        }
        catalogue_.entries.push_back(std::move(entry_));
        // The moved-from entry is replaced whole, so that no flag, context, obsolete mark or line
        // number carries over into the next one.
        entry_ = PoEntry{};
        field_ = Field::none;
    }

    PoCatalogue catalogue_;
    PoEntry entry_;
    Field field_ = Field::none;
};

}  // namespace

PoCatalogue read_po(std::string_view text) {
    // A byte-order mark some editors put first is no part of the catalogue.
    if (text.starts_with("\xEF\xBB\xBF")) {
        // Left in place, these bytes would hide the first keyword both from declared_charset and
        // from PoReader.
        text.remove_prefix(3);
    }
    // UTF-16 puts a zero byte beside every ASCII character; no PO text holds one.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
        text.find('\0') != std::string_view::npos) {
        throw PoError(
            "the file is UTF-16 text (what Notepad saves as \"Unicode\"), not a catalogue in "
            "UTF-8; save it again choosing the encoding UTF-8");
    }
    // Conversion comes first: once the text is UTF-8, a backslash byte is a real backslash, and
    // unquoted can go byte by byte.
    return PoReader().read(as_utf8(text));
}

}  // namespace qd5::po
