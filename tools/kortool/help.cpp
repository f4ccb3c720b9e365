// HELP.DAT: the instruction pages as records of position, colour and text, and their readable source.
#include "tools/kortool/kortool.h"

#include <cctype>
#include <sstream>

namespace kortool {

namespace {

// Converts the help pages between readable source and the bytes of HELP.DAT, with a list of
// HelpRecord between the two. parseHelpText and formatHelpText handle the source; decodeHelp and
// encodeHelp handle the bytes, where a record is x, y, colour and text length, one byte each, then
// the text. A record of colour helpFileEnd closes the list, and both readers refuse input without
// one or with more data after it. The parser's helpers take their fields from one shared stream,
// so they must be called in the order of the line.
constexpr int glyphSize = 8;

// Never returns, so the callers go on below it as if the input were good.
[[noreturn]] void lineError(int line, const std::string& message) {
    throw ToolError{"help line " + std::to_string(line) + ": " + message};
}

// A number 0-255 from the fields of a line.
uint8_t byteField(std::istringstream& fields, int line, const char* what) {
    // Read as a long because extracting into a uint8_t would take a single character, not a
    // number; it also lets 300 or -1 be seen and refused.
    long value = -1;
    if (!(fields >> value) || value < 0 || value > 255) lineError(line, std::string(what) + " must be 0-255");
    return static_cast<uint8_t>(value);
}

// The quoted text at the rest of the line, with \" \\ and \xNN escapes.
std::string quotedText(std::istringstream& fields, int line) {
    // Blanks before the opening quote are skipped; those inside the quotes are kept, since get()
    // does not skip any.
    fields >> std::ws;
    if (fields.get() != '"') lineError(line, "expected the text in double quotes");
    std::string text;
    for (;;) {
        // Kept as an int so that the end of the line differs from a byte 0xFF.
        const int c = fields.get();
        if (c == EOF) lineError(line, "the text has no closing quote");
        if (c == '"') break;
        if (c != '\\') {
            text += static_cast<char>(c);
            continue;
        }
        const int escaped = fields.get();
        if (escaped == '"' || escaped == '\\') {
            text += static_cast<char>(escaped);
        } else if (escaped == 'x') {
            // The third byte stays zero and ends the string for stoi: \x41 gives digits "41",
            // which is 65, the letter A.
            char digits[3] = {};
            if (!fields.get(digits[0]) || !fields.get(digits[1]) ||
                !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
                !std::isxdigit(static_cast<unsigned char>(digits[1])))
                lineError(line, "\\x needs two hexadecimal digits");
            text += static_cast<char>(std::stoi(digits, nullptr, 16));
        } else {
            lineError(line, "unknown escape (use \\\", \\\\ or \\xNN)");
        }
    }
    // Only a comment may follow the closing quote, with or without a blank before it.
    std::string rest;
    if (fields >> rest && rest[0] != '#') lineError(line, "unexpected \"" + rest + "\" after the text");
    return text;
}

// Checks the stored length first, then the place on the screen; the line number is used only in
// the messages.
void checkFits(const HelpRecord& record, int line) {
    const int length = static_cast<int>(record.text.size());
    if (length > helpTextLimit)
        lineError(line, "the text has " + std::to_string(length) +
                            " characters; a HELP.DAT line holds at most " + std::to_string(helpTextLimit));
    // Trailing blanks draw nothing, so only the visible part must fit the screen's width.
    const size_t visible = record.text.find_last_not_of(' ') + 1;
    // For x = 8 and "AB" with two trailing blanks, visible is 2 and right is 8 + 16 = 24. A text
    // of blanks alone finds no character, npos + 1 wraps to 0, and the right edge is not checked.
    const int right = record.x + glyphSize * static_cast<int>(visible);
    if (visible > 0 && right > screenWidth)
        lineError(line, "the text runs past the right edge (x + 8 * length = " + std::to_string(right) +
                            ", the screen is " + std::to_string(screenWidth) + " wide)");
    // Blanks count here: any text that is not empty needs a full glyph's height below y.
    if (length > 0 && record.y + glyphSize > screenHeight)
        lineError(line,
                  "the text runs below the screen (y > " + std::to_string(screenHeight - glyphSize) + ")");
}

// The inverse of quotedText: what it writes reads back as the same bytes. Bytes outside printable
// ASCII become \xNN, so 0xE9 turns into hex[14] and hex[9], "\xE9".
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        // Without the cast a char above 127 could be negative, and c >> 4 would index before the
        // digits.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 32 || c > 126) {
            const char* hex = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out + '"';
}

} // namespace

// Stops at the first bad line with its number; no partial list is returned.
std::vector<HelpRecord> parseHelpText(const std::string& source) {
    std::vector<HelpRecord> records;
    std::istringstream lines(source);
    std::string text;
    int lineNumber = 0;
    bool ended = false;
    while (std::getline(lines, text)) {
        ++lineNumber;
        // A source with Windows line ends leaves a carriage return on each line, which would
        // otherwise count as part of it.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::istringstream fields(text);
        std::string first;
        // Blank and comment lines produce no record but are counted, so messages match the line
        // numbers in an editor. They are also allowed after "end".
        if (!(fields >> first) || first[0] == '#') continue;
        if (ended) lineError(lineNumber, "nothing may follow \"end\": the viewer stops at the end record");
        HelpRecord record;
        if (first == "end") {
            // The colour-0 record that ends the file; its text is drawn in black and never shown.
            record.colour = helpFileEnd;
            // Position and text are optional after "end". Once one is given, all three are
            // required.
            if (fields >> std::ws && fields.peek() != EOF && fields.peek() != '#') {
                record.x = byteField(fields, lineNumber, "x");
                record.y = byteField(fields, lineNumber, "y");
                record.text = quotedText(fields, lineNumber);
            }
            // The screen limits of checkFits do not apply to this record, only the length limit.
            if (record.text.size() > static_cast<size_t>(helpTextLimit))
                lineError(lineNumber, "the text holds at most 41 characters");
            records.push_back(record);
            ended = true;
            continue;
        }
        const bool centred = first == "center" || first == "centre";
        if (!centred) {
            // Reading into rest after the number finds trailing characters: "12a" gives x = 12 and
            // rest "a", and is refused.
            std::istringstream number(first);
            long x = -1;
            std::string rest;
            if (!(number >> x) || (number >> rest) || x < 0 || x > 255)
                lineError(lineNumber, "expected x (0-255), \"center\" or \"end\", not \"" + first + "\"");
            record.x = static_cast<uint8_t>(x);
        }
        record.y = byteField(fields, lineNumber, "y");
        record.colour = byteField(fields, lineNumber, "colour");
        // Such a record would be taken for the end of the file, and every later line would be lost
        // to decodeHelp and formatHelpText.
        if (record.colour == helpFileEnd)
            lineError(lineNumber, "colour 0 ends the file; write \"end\" instead");
        record.text = quotedText(fields, lineNumber);
        if (centred) {
            // Here checkFits always throws, because the text is over the limit; this comes before
            // x is computed, as a very long text would make it negative.
            if (record.text.size() > static_cast<size_t>(helpTextLimit)) checkFits(record, lineNumber);
            // Half of the width left over: ten characters take 80 pixels, and each further one
            // moves x left by 4. Trailing blanks count in the length and so shift the visible part
            // left.
            record.x =
                static_cast<uint8_t>((screenWidth - glyphSize * static_cast<int>(record.text.size())) / 2);
        }
        checkFits(record, lineNumber);
        records.push_back(record);
    }
    if (!ended)
        throw ToolError{"help text has no \"end\" line: the viewer would read past the end of HELP.DAT"};
    return records;
}

// Writes numeric positions only: a line given as "center" comes back with its computed x.
std::string formatHelpText(const std::vector<HelpRecord>& records) {
    std::string text = "# HELP.DAT source: x y colour \"text\" per line; colour 12 ends a page; \"end\" ends "
                       "the file.\n";
    for (const HelpRecord& record : records) {
        if (record.colour == helpFileEnd) {
            // An end record with no position and no text becomes a plain "end"; otherwise its
            // fields are written out, so that encoding the source again gives the same bytes.
            if (record.x == 0 && record.y == 0 && record.text.empty())
                text += "end\n";
            else
                text += "end " + std::to_string(record.x) + ' ' + std::to_string(record.y) + ' ' +
                        quoted(record.text) + '\n';
            // Records after the end record are not written, since parseHelpText would refuse them.
            break;
        }
        text += std::to_string(record.x) + ' ' + std::to_string(record.y) + ' ' +
                std::to_string(record.colour) + ' ' + quoted(record.text) + '\n';
        // The blank line only separates pages for the reader; the parser skips it.
        if (record.colour == helpPageEnd) text += '\n';
    }
    return text;
}

// Writes the records as they come and adds no end record: the list must already finish with one,
// as the lists of parseHelpText and decodeHelp do.
Bytes encodeHelp(const std::vector<HelpRecord>& records) {
    Bytes bytes;
    for (const HelpRecord& record : records) {
        // Checked again for lists that did not come from the parser; it also keeps the length
        // within its single byte.
        if (record.text.size() > static_cast<size_t>(helpTextLimit))
            throw ToolError{"a HELP.DAT line holds at most 41 characters: \"" + record.text + "\""};
        bytes.insert(bytes.end(),
                     {record.x, record.y, record.colour, static_cast<uint8_t>(record.text.size())});
        bytes.insert(bytes.end(), record.text.begin(), record.text.end());
    }
    return bytes;
}

// Each turn advances by at least the four header bytes, so the loop ends at the end record or at
// an error.
std::vector<HelpRecord> decodeHelp(const Bytes& bytes) {
    std::vector<HelpRecord> records;
    size_t at = 0;
    for (;;) {
        // The header must be complete before its bytes are read; an empty file already fails here.
        if (at + 4 > bytes.size())
            throw ToolError{
                "HELP.DAT ends at byte " + std::to_string(bytes.size()) +
                " before its colour-0 end record (the viewer stops with \"Data error in HELP.DAT\")"};
        HelpRecord record{bytes[at], bytes[at + 1], bytes[at + 2], {}};
        const size_t length = bytes[at + 3];
        if (length > static_cast<size_t>(helpTextLimit))
            throw ToolError{"HELP.DAT record at byte " + std::to_string(at) + " has length " +
                            std::to_string(length) +
                            ", above 41 (the viewer stops with \"Data error in HELP.DAT\")"};
        // Must come before the text is copied, or the copy would run past the buffer.
        if (at + 4 + length > bytes.size())
            throw ToolError{"HELP.DAT ends inside the record at byte " + std::to_string(at)};
        record.text.assign(bytes.begin() + static_cast<long>(at + 4),
                           bytes.begin() + static_cast<long>(at + 4 + length));
        at += 4 + length;
        records.push_back(record);
        if (record.colour != helpFileEnd) continue;
        // The viewer stops at the end record; bytes after it would be lost on the way through the text
        // source, and a HELP.DAT never has them.
        if (at != bytes.size())
            throw ToolError{"the file goes on for " + std::to_string(bytes.size() - at) +
                            " bytes after the end record at byte " + std::to_string(at - 4 - length) +
                            ": not a HELP.DAT, or a damaged one"};
        return records;
    }
}

} // namespace kortool
