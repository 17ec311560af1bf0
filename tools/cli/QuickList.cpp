/*
 * Answers `register list` straight from the SQLite file, and gives up with false on whatever it
 * cannot reproduce exactly, so that the whole tool can take the command. Parse accepts the
 * arguments, OpenSound vets the file, Folded turns a subject's name into the key it is looked up
 * by, and one query then yields the tests, newest first. Each row is validated before any of it is
 * appended as JSON or as a tab-separated line. A refusal can come at any row, so the output counts
 * only when QuickList returns true.
 */
#include "tools/cli/QuickList.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// Files up to this size the whole tool checks page by page before it reads them.
constexpr long long QuickCheckLimit = 16LL * 1024 * 1024; // as register/RegisterFile.cpp

// Finalizes its statement on every return path; finalizing a null pointer does nothing, so a
// failed prepare needs no special case.
struct Statement {
    sqlite3_stmt* s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
};

// Must be declared before the statements that use it: locals are destroyed in reverse order, and
// sqlite3_close refuses to close while a statement is still open.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
};

// First column of the first row, or nullopt when the statement fails, gives no row or gives
// something other than an integer. Callers compare the result directly, since nullopt equals no
// number.
std::optional<long long> Scalar(sqlite3* db, const char* sql)
{
    Statement st;
    if (sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr) != SQLITE_OK || sqlite3_step(st.s) != SQLITE_ROW
        || sqlite3_column_type(st.s, 0) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_column_int64(st.s, 0);
}

// The view points into SQLite's own memory and holds only until the statement is stepped or
// finalized. NULL reads as an empty view, so a caller that must tell the two apart checks the
// column type first.
std::string_view Text(sqlite3_stmt* s, int column)
{
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? std::string_view(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(s, column)))
                : std::string_view();
}

bool IsText(sqlite3_stmt* s, int column) { return sqlite3_column_type(s, column) == SQLITE_TEXT; }

// Valid UTF-8 of characters a JSON string carries as they are, or as the writer's short
// escapes; anything else (another control character, a broken sequence) is left to the
// whole tool.
bool AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    return false;
                out += char(c);
            }
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence and the top bits of the code; a stray
        // continuation byte or a lead of 0xf8 and above is refused.
        int length = 0;
        uint32_t code = 0;
        if ((c & 0xe0) == 0xc0) {
            length = 2;
            code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + size_t(length) > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Smallest code that needs each length, indexed by length, which catches overlong forms:
        // C0 AF decodes to 0x2F in two bytes, below 0x80, and is refused. Surrogates, U+FEFF and
        // the control characters U+0080 to U+009F are refused as well.
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code == 0xfeff
            || (code >= 0x80 && code < 0xa0))
            return false;
        out.append(text.substr(i, size_t(length)));
        i += size_t(length);
    }
    out += '"';
    return true;
}

// `count` digits 0..max, as the register keeps a grey order, a ranking or a row.
bool Digits(std::string_view text, size_t count, int max, int* out = nullptr)
{
    if (text.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const int d = text[i] - '0';
        if (d < 0 || d > max)
            return false;
        if (out)
            out[i] = d;
    }
    return true;
}

// Expects text that Digits has already accepted, since the characters are copied as JSON numbers
// unchecked: "0312" becomes [0,3,1,2].
void AppendDigitArray(std::string& out, std::string_view digits)
{
    out += '[';
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i)
            out += ',';
        out += digits[i];
    }
    out += ']';
}

// A test's id exactly as the tool writes it: 36 characters, lower-case hex, not all zeros.
bool CanonicalId(std::string_view id)
{
    if (id.size() != 36)
        return false;
    bool nonzero = false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
            nonzero = nonzero || c != '0';
        } else {
            return false;
        }
    }
    return nonzero;
}

// Days from 1970-01-01 in the Gregorian calendar. The year is taken to begin in March, which puts
// the leap day at its end, and is split into 400-year eras of 146097 days. 2026-05-01 gives era 5,
// year 26 of the era and day 61 of the year, so 730485 + 9557 - 719468 = 20574.
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

// The inverse of DaysFromCivil: 20574 gives back 2026-05-01. Eras are rounded down, so days before
// 1970 work too.
void CivilFromDays(long long z, long long* y, unsigned* m, unsigned* d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = (long long)yoe + era * 400 + (*m <= 2);
}

// Reads exactly `width` digits from `at` with no bounds check; the caller makes sure the text is
// long enough.
bool Number(std::string_view text, size_t at, size_t width, int* out)
{
    int v = 0;
    for (size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    *out = v;
    return true;
}

// Seconds since the epoch of a moment as the register keeps them ("2026-05-01T09:30:00.000Z").
std::optional<long long> StoredMoment(std::string_view text)
{
    int y, mo, d, h, mi, s, ms;
    // The length is tested first, so the fixed positions after it are within the text.
    // Milliseconds must be digits but are dropped from the result.
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':'
        || text[19] != '.' || text[23] != 'Z' || !Number(text, 0, 4, &y) || !Number(text, 5, 2, &mo)
        || !Number(text, 8, 2, &d) || !Number(text, 11, 2, &h) || !Number(text, 14, 2, &mi) || !Number(text, 17, 2, &s)
        || !Number(text, 20, 3, &ms))
        return std::nullopt;
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    long long cy;
    unsigned cm, cd;
    // The day has no upper bound above; converting there and back finds the dates that do not
    // exist. 2026-02-30 comes back as 2 March and is refused.
    const long long days = DaysFromCivil(y, unsigned(mo), unsigned(d));
    CivilFromDays(days, &cy, &cm, &cd);
    if (cy != y || int(cm) != mo || int(cd) != d) // the 31st of a month of 30 days
        return std::nullopt;
    // For 2026-05-01T09:30:00.000Z this is 20574 * 86400 + 34200 = 1777627800.
    return days * 86400 + h * 3600 + mi * 60 + s;
}

// The moment where the test was taken, to the second, with its offset ("…+03:00", "…Z").
bool AppendLocalMoment(std::string& out, long long utcSeconds, long long offset)
{
    // The offset is written as hours and minutes, so one with odd seconds cannot be shown; those
    // beyond 18 hours either way are refused too.
    if (offset % 60 != 0 || offset > 18 * 3600 || offset < -18 * 3600)
        return false;
    const long long local = utcSeconds + offset;
    // Division rounds down for moments before 1970 as well: -1 gives day -1 and second 86399, that
    // is 23:59:59 of the day before, where plain division would give day 0 and a negative time.
    const long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const long long seconds = local - days * 86400;
    long long y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    if (y < 1 || y > 9999)
        return false;
    char text[40];
    int n = std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", y, m, d, seconds / 3600,
                          seconds / 60 % 60, seconds % 60);
    out.append(text, size_t(n));
    if (offset == 0) {
        out += 'Z';
    } else {
        // The sign is printed apart from the absolute value, so -12600 becomes "-03:30" with no
        // minus in the minutes.
        const long long a = offset < 0 ? -offset : offset;
        n = std::snprintf(text, sizeof text, "%c%02lld:%02lld", offset < 0 ? '-' : '+', a / 3600, a / 60 % 60);
        out.append(text, size_t(n));
    }
    return true;
}

// The name as the register compares it (case folded), for names of Latin and Russian
// letters, digits and punctuation; nullopt for anything else.
std::optional<std::string> Folded(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f)
                return std::nullopt;
            out += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        // Lead bytes D0 and D1 cover U+0400 to U+047F, of which the ranges below accept up to
        // U+045F. A combining mark has another lead byte, so a letter written in decomposed form
        // is left to the whole tool.
        if ((c != 0xd0 && c != 0xd1) || i + 1 >= name.size())
            return std::nullopt;
        const unsigned char next = static_cast<unsigned char>(name[i + 1]);
        if ((next & 0xc0) != 0x80)
            return std::nullopt;
        // Capitals U+0410 to U+042F lie 0x20 below their small letters, and U+0400 to U+040F lie
        // 0x50 below. Ё, U+0401 or D0 81, becomes U+0451, written D1 91. The result stays at or
        // below U+045F, so two bytes are enough.
        uint32_t code = ((c & 0x1fu) << 6) | (next & 0x3fu);
        if (code >= 0x0410 && code <= 0x042f)
            code += 0x20;
        else if (code >= 0x0400 && code <= 0x040f)
            code += 0x50;
        else if (code < 0x0430 || code > 0x045f)
            return std::nullopt;
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
        i += 2;
    }
    return out;
}

// What Parse accepted. An absent subject means every test is listed; `text` is false for JSON, the
// default.
struct Arguments {
    std::string registerPath;
    std::optional<std::string> subject;
    bool text = false;
};

// Only `register list` with --register FILE, --subject NAME and --format json|text, each at
// most once, in the forms "--name value" and "--name=value".
std::optional<Arguments> Parse(int argc, char** argv)
{
    Arguments a;
    int positional = 0;
    bool seenRegister = false, seenFormat = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (arg.size() < 2 || arg.substr(0, 2) != "--") {
            if (!arg.empty() && arg[0] == '-')
                return std::nullopt;
            // The two words must come in this order, though options may stand before, between or
            // after them.
            if ((positional == 0 && arg != "register") || (positional == 1 && arg != "list") || positional > 1)
                return std::nullopt;
            ++positional;
            continue;
        }
        // Only the first '=' splits, so "--subject=a=b" asks for the subject "a=b".
        const size_t equals = arg.find('=');
        const std::string_view name = arg.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
        std::string value;
        if (equals != std::string_view::npos) {
            value = std::string(arg.substr(equals + 1));
        } else {
            if (k + 1 >= argc)
                return std::nullopt;
            // The next argument is the value whatever it looks like, even when it begins with
            // dashes.
            value = argv[++k];
        }
        if (name == "register" && !seenRegister) {
            seenRegister = true;
            a.registerPath = value;
        } else if (name == "subject" && !a.subject) {
            a.subject = value;
        } else if (name == "format" && !seenFormat && (value == "json" || value == "text")) {
            seenFormat = true;
            a.text = value == "text";
        } else {
            return std::nullopt;
        }
    }
    // Both words and a register path are required, and a path that begins with "postgres" is not
    // treated as a file.
    if (positional != 2 || a.registerPath.empty() || a.registerPath.rfind("postgres", 0) == 0)
        return std::nullopt;
    return a;
}

// The register file opened as the whole tool would open it without a word: a sound SQLite
// register of this schema (else nullopt: the whole tool says what is wrong).
bool OpenSound(const std::string& path, Connection* c)
{
    // Checked before opening: 512 bytes is SQLite's smallest page, so anything shorter cannot hold
    // a database.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 512)
        return false;
    if (sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return false;
    // Waits up to five seconds for another process's lock before a read fails.
    sqlite3_busy_timeout(c->db, 5000);
    // The header's size of the file against its size, as the whole tool checks it first.
    const std::optional<long long> pages = Scalar(c->db, "PRAGMA page_count");
    const std::optional<long long> pageSize = Scalar(c->db, "PRAGMA page_size");
    // The file must be whole pages and no shorter than its page count says: with 4096-byte pages,
    // 40960 bytes can hold 10 pages, and a count of 11 is refused as a truncated file.
    if (!pages || !pageSize || *pageSize <= 0 || st.st_size % *pageSize != 0 || *pages * *pageSize > st.st_size)
        return false;
    if (st.st_size <= QuickCheckLimit) {
        Statement check;
        if (sqlite3_prepare_v2(c->db, "PRAGMA quick_check", -1, &check.s, nullptr) != SQLITE_OK
            || sqlite3_step(check.s) != SQLITE_ROW || Text(check.s, 0) != "ok")
            return false;
    }
    // A register of an older or newer schema is refused here, before any query relies on its
    // columns.
    if (Scalar(c->db, "PRAGMA user_version") != QuickListSchemaVersion)
        return false;
    return Scalar(c->db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('subjects', 'tests',"
                         " 'test_bodies')")
           == 3;
}

} // namespace

// True with the complete listing in *out, or false when the whole tool must do the work. On false
// *out may be untouched or hold part of a listing, so it must not be printed.
bool QuickList(int argc, char** argv, std::string* out)
{
    const std::optional<Arguments> a = Parse(argc, argv);
    if (!a)
        return false;
    Connection c;
    if (!OpenSound(a->registerPath, &c))
        return false;
    std::optional<long long> subjectId;
    if (a->subject) {
        const std::optional<std::string> folded = Folded(*a->subject);
        if (!folded)
            return false;
        Statement find;
        // When several subjects fold to the same name, the one with the lowest id is taken.
        if (sqlite3_prepare_v2(c.db, "SELECT id FROM subjects WHERE name_folded = ? ORDER BY id LIMIT 1", -1, &find.s,
                               nullptr)
            != SQLITE_OK)
            return false;
        sqlite3_bind_text(find.s, 1, folded->data(), int(folded->size()), SQLITE_TRANSIENT);
        if (sqlite3_step(find.s) != SQLITE_ROW || sqlite3_column_type(find.s, 0) != SQLITE_INTEGER)
            return false; // not found: the whole tool says so
        subjectId = sqlite3_column_int64(find.s, 0);
    }
    Statement list;
    // The left join keeps tests that have no subject. Moments are fixed-width UTC text, so sorting
    // them as text sorts them by time, and the id settles ties. The column numbers used below
    // follow the order of this list.
    const std::string sql = std::string("SELECT t.id, t.subject_id, s.name, t.moment, t.utc_offset, t.grey_order, t.ranking,"
                                        " t.wins, t.four_rows, t.keys, t.origin, t.conclusion, t.conclusion_edited"
                                        " FROM tests t LEFT JOIN subjects s ON s.id = t.subject_id")
                            + (subjectId ? " WHERE t.subject_id = ?" : "") + " ORDER BY t.moment DESC, t.id DESC";
    if (sqlite3_prepare_v2(c.db, sql.c_str(), -1, &list.s, nullptr) != SQLITE_OK)
        return false;
    if (subjectId)
        sqlite3_bind_int64(list.s, 1, *subjectId);
    std::string& o = *out;
    o.clear();
    if (!a->text)
        o += '[';
    bool first = true;
    int step;
    while ((step = sqlite3_step(list.s)) == SQLITE_ROW) {
        sqlite3_stmt* s = list.s;
        // Types are checked before the text is read, because sqlite3_column_text would quietly
        // turn a number into text.
        for (int column : {0, 3, 5, 6, 7, 8})
            if (!IsText(s, column))
                return false;
        const std::string_view id = Text(s, 0), grey = Text(s, 5), ranking = Text(s, 6), wins = Text(s, 7),
                               rows = Text(s, 8);
        const bool hasSubject = sqlite3_column_type(s, 1) != SQLITE_NULL;
        // The wins are checked along with the rest although neither format prints them.
        if (!CanonicalId(id) || sqlite3_column_type(s, 4) != SQLITE_INTEGER || (hasSubject && sqlite3_column_type(s, 1) != SQLITE_INTEGER)
            || !Digits(grey, 5, 4) || !Digits(ranking, 8, 7) || !Digits(wins, 8, 7) || rows.size() != 24)
            return false;
        // Five groups of four digits 0 to 6, separated by single spaces, make the 24 characters:
        // group 1 takes positions 5 to 8 and its space is at 9.
        for (size_t r = 0; r < 5; ++r)
            if (!Digits(rows.substr(r * 5, 4), 4, 6) || (r < 4 && rows[r * 5 + 4] != ' '))
                return false;
        // Tests by link carry where they were taken: the whole tool lists those.
        if (sqlite3_column_type(s, 10) != SQLITE_NULL)
            return false;
        const int nameType = sqlite3_column_type(s, 2), keysType = sqlite3_column_type(s, 9);
        if ((nameType != SQLITE_NULL && nameType != SQLITE_TEXT) || (keysType != SQLITE_NULL && keysType != SQLITE_TEXT))
            return false;
        // The time of editing decides whether there is a conclusion, not its text: a NULL text
        // with a time set is written as an empty string.
        const bool concluded = sqlite3_column_type(s, 12) != SQLITE_NULL;
        if (concluded && (!IsText(s, 12) || !StoredMoment(Text(s, 12))
                          || (sqlite3_column_type(s, 11) != SQLITE_TEXT && sqlite3_column_type(s, 11) != SQLITE_NULL)))
            return false;
        const std::optional<long long> moment = StoredMoment(Text(s, 3));
        if (!moment)
            return false;
        std::string when;
        if (!AppendLocalMoment(when, *moment, sqlite3_column_int64(s, 4)))
            return false;
        const std::string_view name = Text(s, 2);
        if (a->text) {
            std::string line = when + '\t' + std::string(id) + '\t' + std::string(ranking) + '\t';
            if (hasSubject) {
                // Written as it is, once it is text the whole tool would read the same way.
                std::string probe;
                if (!AppendJsonString(probe, name))
                    return false;
                line.append(name);
            } else {
                line += "Без имени";
            }
            o += line;
            o += '\n';
            continue;
        }
        // Tracked by a flag, since commas go between objects and not after the last one.
        if (!first)
            o += ',';
        first = false;
        o += '{';
        // Members are written in alphabetical order. The conclusion is the only optional one and
        // comes first, so it can bring its own comma.
        if (concluded) {
            o += "\"conclusion\":";
            if (!AppendJsonString(o, Text(s, 11)))
                return false;
            o += ',';
        }
        o += "\"fourRows\":[";
        for (size_t r = 0; r < 5; ++r) {
            if (r)
                o += ',';
            AppendDigitArray(o, rows.substr(r * 5, 4));
        }
        o += "],\"greyOrder\":";
        AppendDigitArray(o, grey);
        o += ",\"id\":\"";
        o.append(id);
        o += "\",\"keys\":[";
        const std::string_view keys = Text(s, 9);
        bool firstKey = true;
        for (size_t at = 0; at < keys.size();) {
            // The last key has no space after it, so the end of the text closes it. Repeated
            // spaces give empty pieces, which are skipped: "q  w" yields two keys.
            const size_t end = std::min(keys.find(' ', at), keys.size());
            if (end > at) {
                const std::string_view key = keys.substr(at, end - at);
                for (const char ch : key)
                    if (static_cast<unsigned char>(ch) < 0x21 || static_cast<unsigned char>(ch) > 0x7e)
                        return false;
                if (!firstKey)
                    o += ',';
                firstKey = false;
                // Cannot fail here, as the loop above has let through only printable ASCII.
                AppendJsonString(o, key);
            }
            at = end + 1;
        }
        o += "],\"moment\":\"";
        o += when;
        o += "\",\"origin\":null,\"ranking\":";
        AppendDigitArray(o, ranking);
        o += ",\"subject\":";
        if (!hasSubject)
            o += "null";
        else if (!AppendJsonString(o, name))
            return false;
        o += '}';
    }
    // Stepping also ends on an error, such as a lock or a damaged page; only SQLITE_DONE proves
    // that the list is complete.
    if (step != SQLITE_DONE)
        return false;
    // With no tests the JSON is "[]" and a newline, while the text form is empty.
    if (!a->text)
        o += "]\n";
    return true;
}
