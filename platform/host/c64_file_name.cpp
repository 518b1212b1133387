// Reading the first program's name from D64, X64, T64 and P00 files.
#include "host/c64_file_name.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include <fstream>
#include <sstream>

namespace host {

namespace {

// The two image sizes are 683 and 768 sectors of 256 bytes; X64_HEADER is the number of bytes an
// X64 file holds before the same kind of image.
constexpr size_t D64_SIZE = 174848, D64_40_TRACKS = 196608, X64_HEADER = 64;
constexpr size_t DIRECTORY_TRACK_START = 357 * 256;   // track 18: after 17 tracks of 21 sectors
constexpr int DIRECTORY_TRACK = 18, DIRECTORY_SECTORS = 19;
constexpr unsigned char PADDING = 0xa0;

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string extension_of(const std::string &path)
{
    size_t dot = path.rfind('.'), slash = path.rfind('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot);
}

// A PETSCII name of up to 16 bytes, padding cut, as ASCII; "" if a character cannot be typed
std::string typeable(const unsigned char *name, size_t length, unsigned char padding)
{
    std::string out;
    // One character that cannot be typed refuses the whole name, since a name with a gap would not
    // match the file; LoadCommandFor then falls back to "*".
    for (size_t i = 0; i < length && name[i] != padding && name[i] != 0; i++) {
        unsigned char c = name[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr(" !#$%&'()*+,-./:;<=>?@[]", c);
        if (!ok || c == 0)
            return "";
        out += (char)c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string first_in_directory(const std::string &d, size_t image)
{
    // A file shorter than the header wraps this round to a huge number, which the size check turns
    // away before anything is read. The 683 and 768 extra bytes allowed are one for each sector.
    size_t size = d.size() - image;
    if (size < D64_SIZE || (size > D64_SIZE + 683 && size != D64_40_TRACKS && size != D64_40_TRACKS + 768))
        return "";
    const unsigned char *disk = (const unsigned char *)d.data() + image;
    int sector = 1;
    // Sector 0 holds no entries, so the walk starts at 1. The hop count ends a chain that links
    // back to itself, and the sector limit keeps the reads inside track 18.
    for (int hops = 0; hops < DIRECTORY_SECTORS && sector < DIRECTORY_SECTORS; hops++) {
        const unsigned char *s = disk + DIRECTORY_TRACK_START + (size_t)sector * 256;
        for (int entry = 0; entry < 8; entry++) {
            const unsigned char *e = s + entry * 32;
            // Bit 7 marks a file that was closed, the low bits its type, 0 for a deleted one: 0x82
            // is taken, 0x80 and 0x02 are passed over.
            if ((e[2] & 0x80) && (e[2] & 7) != 0)
                return typeable(e + 5, 16, PADDING);
        }
        if (s[0] != DIRECTORY_TRACK)
            break;
        sector = s[1];
    }
    return "";
}

std::string first_in_tape(const std::string &d)
{
    if (d.size() < 0x60 || d.compare(0, 3, "C64") != 0)
        return "";
    const unsigned char *t = (const unsigned char *)d.data();
    int entries = t[0x22] | t[0x23] << 8;
    // The count comes from the file, so the size bounds the walk too: with 0x60 bytes, entry 0
    // ends at 0x40 + 32 = 0x60 and is read, entry 1 is not.
    for (int i = 0; i < entries && 0x40 + (size_t)(i + 1) * 32 <= d.size(); i++) {
        const unsigned char *e = t + 0x40 + i * 32;
        if (e[0] == 1)
            return typeable(e + 16, 16, PADDING);
    }
    return "";
}

}  // namespace

std::string FirstProgramName(const std::string &path)
{
    std::string e = extension_of(path);
    const char *x = e.c_str();
    if (strcasecmp(x, ".d64") == 0 || strcasecmp(x, ".x64") == 0) {
        std::string d = read_all(path);
        return first_in_directory(d, strcasecmp(x, ".x64") == 0 ? X64_HEADER : 0);
    }
    if (strcasecmp(x, ".t64") == 0)
        return first_in_tape(read_all(path));
    // Takes .P00 to .P99. The explicit length 8 below keeps the NUL in the signature, which a
    // plain literal would lose.
    if (e.size() == 4 && toupper(e[1]) == 'P' && isdigit(e[2]) && isdigit(e[3])) {
        std::string d = read_all(path);
        if (d.size() >= 26 && d.compare(0, 8, std::string("C64File\0", 8)) == 0)
            return typeable((const unsigned char *)d.data() + 8, 16, 0);
    }
    return "";
}

std::string LoadCommandFor(const std::string &path)
{
    std::string name = FirstProgramName(path);
    return "LOAD\"" + (name.empty() ? std::string("*") : name) + "\",8,1\n";
}

}  // namespace host
