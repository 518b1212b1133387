// FAT file names: short names, aliases, long-name checksums, UTF-8 conversion.
#include "common/fat_names.h"

#include <string.h>

namespace common {

// Converts file names between UTF-8, UCS-2 units and the padded 11-byte form of a directory entry.
// FatParseName decodes and checks a name, then lets find_short_form decide whether a short entry
// can hold it alone. If it cannot, the caller builds an alias with FatAlias, trying rising
// numbers, and ties the long-name slots to it with FatChecksum. The functions keep no state
// between calls.
static bool allowed_in_long(u32 c)
{
    // strchr compares single bytes, so a character from 0x80 up is replaced by a harmless letter;
    // 0x12A would otherwise match the asterisk, 0x2A. Testing for 0x20 first keeps zero away from
    // strchr, which would find the terminator.
    return c >= 0x20 && !strchr("\"*/:<>?\\|", static_cast<int>(c < 0x80 ? c : 'a')) && c != 0x7F;
}

static bool allowed_in_short(u16 c)
{
    return c > 0x20 && c < 0x80 && !strchr("\"*+,./:;<=>?[\\]|", c) && c != 0x7F;
}

static u8 upper(u16 c)
{
    return static_cast<u8>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

// One part of a short name (base or extension): fits, and is all upper or all lower case
static bool short_part(const u16 *units, int length, int room, u8 *out, bool *lower)
{
    bool has_upper = false, has_lower = false;
    if (length > room)
        return false;
    for (int i = 0; i < length; i++) {
        if (!allowed_in_short(units[i]))
            return false;
        has_upper |= units[i] >= 'A' && units[i] <= 'Z';
        has_lower |= units[i] >= 'a' && units[i] <= 'z';
        out[i] = upper(units[i]);
    }
    *lower = has_lower;
    // One flag covers the whole part, so mixed case such as "Readme" needs a long name, while
    // "readme" and "README" do not.
    return !(has_upper && has_lower);
}

static void find_short_form(FatName *n)
{
    memset(n->short_name, ' ', 11);
    n->case_flags = 0;
    int dot = -1;
    for (int i = 0; i < n->length; i++)
        if (n->units[i] == '.')
            dot = i;
    // The last dot splits the name. In "a.tar.gz" the base is "a.tar", and its inner dot makes
    // short_part refuse it.
    int base = dot < 0 ? n->length : dot;
    int extension = dot < 0 ? 0 : n->length - dot - 1;
    bool lower_base = false, lower_extension = false;
    n->is_short = base > 0 && (dot < 0 || extension > 0) &&
                  short_part(n->units, base, 8, n->short_name, &lower_base) &&
                  short_part(n->units + base + 1, extension, 3, n->short_name + 8, &lower_extension);
    if (n->is_short)
        n->case_flags = (lower_base ? SHORT_LOWER_BASE : 0) | (lower_extension ? SHORT_LOWER_EXTENSION : 0);
    if (n->short_name[0] == 0xE5)
        n->short_name[0] = 0x05;
}

bool FatParseName(const char *name, int bytes, FatName *out)
{
    while (bytes > 0 && (name[bytes - 1] == '.' || name[bytes - 1] == ' '))
        bytes--;
    out->length = 0;
    const u8 *p = reinterpret_cast<const u8 *>(name);
    const u8 *end = p + bytes;
    while (p < end) {
        u32 c = *p++;
        // Counts the continuation bytes announced by the lead byte. Four-byte sequences are
        // refused because their characters do not fit a 16-bit unit. For E2 82 AC the lead leaves
        // 2, and the two following bytes make it 0x82 and then 0x20AC.
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
        if (more < 0 || end - p < more)
            return false;
        if (more)
            c &= more == 1 ? 0x1F : 0x0F;
        for (int i = 0; i < more; i++) {
            if ((*p & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (!allowed_in_long(c) || out->length == FAT_NAME_MAX)
            return false;
        out->units[out->length++] = static_cast<u16>(c);
    }
    // "." and ".." end here too, since the trimming above leaves nothing of them.
    if (out->length == 0)
        return false;
    find_short_form(out);
    return true;
}

void FatAlias(const FatName &name, u32 n, u8 alias[11])
{
    memset(alias, ' ', 11);
    int dot = -1;
    for (int i = 0; i < name.length; i++)
        if (name.units[i] == '.')
            dot = i;
    char suffix[12];
    int digits = 0;
    for (u32 v = n; v; v /= 10)
        suffix[digits++] = static_cast<char>('0' + v % 10);
    // The tilde and the digits share the eight base characters with the name: for "Long name.text"
    // and n = 12, five letters remain, giving "LONGN~12" and "TEX".
    int room = 7 - digits;
    int used = 0;
    for (int i = 0; i < (dot < 0 ? name.length : dot) && used < room; i++) {
        u16 c = name.units[i];
        if (c == ' ' || c == '.')
            continue;
        alias[used++] = allowed_in_short(c) ? upper(c) : '_';
    }
    alias[used++] = '~';
    while (digits)
        alias[used++] = static_cast<u8>(suffix[--digits]);
    for (int i = dot + 1, out = 8; dot >= 0 && i < name.length && out < 11; i++) {
        u16 c = name.units[i];
        if (c != ' ')
            alias[out++] = allowed_in_short(c) ? upper(c) : '_';
    }
}

u8 FatChecksum(const u8 short_name[11])
{
    u8 sum = 0;
    // Rotates the sum right by one bit before adding the next byte, so the order of the characters
    // counts: 0x03 becomes 0x81.
    for (int i = 0; i < 11; i++)
        sum = static_cast<u8>(((sum & 1) << 7) + (sum >> 1) + short_name[i]);
    return sum;
}

void FatShortToText(const u8 short_name[11], u8 case_flags, char *text)
{
    char *out = text;
    for (int i = 0; i < 8 && short_name[i] != ' '; i++) {
        u8 c = i == 0 && short_name[0] == 0x05 ? 0xE5 : short_name[i];
        *out++ = static_cast<char>((case_flags & SHORT_LOWER_BASE) && c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    if (short_name[8] != ' ')
        *out++ = '.';
    for (int i = 8; i < 11 && short_name[i] != ' '; i++) {
        u8 c = short_name[i];
        *out++ = static_cast<char>((case_flags & SHORT_LOWER_EXTENSION) && c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    *out = 0;
}

void FatUnitsToText(const u16 *units, int length, char *text)
{
    u8 *out = reinterpret_cast<u8 *>(text);
    for (int i = 0; i < length; i++) {
        u16 c = units[i];
        if (c < 0x80) {
            *out++ = static_cast<u8>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<u8>(0xC0 | c >> 6);
            *out++ = static_cast<u8>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<u8>(0xE0 | c >> 12);
            *out++ = static_cast<u8>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<u8>(0x80 | (c & 0x3F));
        }
    }
    *out = 0;
}

bool FatSameName(const char *a, const char *b)
{
    // Bytes of multi-byte characters pass through upper unchanged and must match exactly.
    for (; *a && *b; a++, b++)
        if (upper(static_cast<u8>(*a)) != upper(static_cast<u8>(*b)))
            return false;
    return *a == *b;
}

}  // namespace common
