/*
 * Turns the text of an input script into events ordered by frame, one command to a line.
 * ParseScript checks the frame number, then reads the rest of the line as the command demands.
 * Events gather in a local list that is handed over only when the whole script has parsed, so an
 * error leaves the caller's list as it was and gives a message with the line number, counted from
 * 1.
 */
#include "host/script.h"

#include <ctype.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <sstream>

#include "host/touch_typist.h"
#include "nds/input.h"

namespace host {

// Case is ignored. Zero means an unknown name, which ParseScript turns into an error.
u32 ButtonByName(const std::string &name)
{
    static const struct { const char *name; u32 key; } BUTTONS[] = {
        {"A", KEY_A}, {"B", KEY_B}, {"SELECT", KEY_SELECT}, {"START", KEY_START},
        {"RIGHT", KEY_RIGHT}, {"LEFT", KEY_LEFT}, {"UP", KEY_UP}, {"DOWN", KEY_DOWN},
        {"R", KEY_R}, {"L", KEY_L}, {"X", KEY_X}, {"Y", KEY_Y}, {"LID", KEY_LID},
    };
    for (const auto &b : BUTTONS)
        if (strcasecmp(b.name, name.c_str()) == 0)
            return b.key;
    return 0;
}

// The text of a type command: backslash escapes and {NAME} keys replaced by their characters.
static bool unescape(const std::string &s, std::string *out, std::string *why)
{
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '{') {
            size_t end = s.find('}', i);
            char key;
            // Without a closing brace the message quotes the rest of the text, since a length of
            // npos runs to its end.
            if (end == std::string::npos || !KeyByName(s.substr(i + 1, end - i - 1), &key)) {
                *why = "unknown key \"" + s.substr(i, end == std::string::npos ? end : end - i + 1) + "\"";
                return false;
            }
            *out += key;
            // A backslash that ends the text has nothing to escape and is kept as it is.
            i = end;
        } else if (s[i] != '\\' || i + 1 == s.size()) {
            *out += s[i];
        } else {
            char c = s[++i];
            *out += c == 'n' ? '\n' : c == 'b' ? '\b' : c;
        }
    }
    return true;
}

static bool parse_number(const std::string &word, long long max, long long *value)
{
    // Twelve digits cannot overflow a long long, so atoll is given only values it can hold. A sign
    // is no digit, so "-1" is refused below.
    if (word.empty() || word.size() > 12)
        return false;
    for (char c : word)
        if (!isdigit((unsigned char)c))
            return false;
    *value = atoll(word.c_str());
    return *value <= max;
}

bool ParseScript(const std::string &source, std::vector<ScriptEvent> *events, std::string *error)
{
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    std::vector<ScriptEvent> parsed;
    while (std::getline(lines, line)) {
        number++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream words(line);
        std::string frame_word, command;
        words >> frame_word >> command;
        auto fail = [&](const std::string &why) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        long long frame;
        if (!parse_number(frame_word, 1000000000LL, &frame))
            return fail("expected a frame number, found \"" + frame_word + "\"");
        ScriptEvent e{};
        e.frame = (u64)frame;
        if (command == "press" || command == "release") {
            e.kind = command == "press" ? ScriptEvent::Press : ScriptEvent::Release;
            std::string name;
            while (words >> name) {
                u32 key = ButtonByName(name);
                if (!key)
                    return fail("unknown button \"" + name + "\"");
                e.keys |= key;
            }
            if (!e.keys)
                return fail(command + " needs at least one button");
        } else if (command == "tap" || command == "pen") {
            e.kind = command == "tap" ? ScriptEvent::Tap : ScriptEvent::Pen;
            std::string xs, ys, extra;
            long long x, y;
            words >> xs >> ys;
            // A missing coordinate leaves an empty word, which parse_number refuses; a third word
            // is an error too.
            if (!parse_number(xs, 255, &x) || !parse_number(ys, 191, &y) || (words >> extra))
                return fail(command + " needs X (0-255) and Y (0-191)");
            e.x = (int)x;
            e.y = (int)y;
        } else if (command == "penup") {
            e.kind = ScriptEvent::PenUp;
        } else if (command == "type") {
            e.kind = ScriptEvent::Type;
            // The text is cut from the line itself, not read as words, to keep its spacing. The
            // search starts after the frame number, and just one separator is dropped: "5 type  a"
            // with two spaces types " a".
            size_t at = line.find("type", line.find(frame_word) + frame_word.size()) + 4;
            if (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
                at++;
            std::string why;
            if (!unescape(line.substr(std::min(at, line.size())), &e.text, &why))
                return fail(why);
        } else {
            return fail("unknown command \"" + command + "\"");
        }
        parsed.push_back(e);
    }
    // A stable sort keeps events of the same frame in the order they were written, such as a press
    // followed by a release.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const ScriptEvent &a, const ScriptEvent &b) { return a.frame < b.frame; });
    *events = parsed;
    return true;
}

}  // namespace host
