// Command-line media: overlays on the memory card, the preferences file naming them, the typing.
#include "host/autostart.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "host/c64_file_name.h"
#include "host/memory_card.h"
#include "host/touch_typist.h"

namespace host {

Autostart TheAutostart;

static std::string extension_of(const std::string &name)
{
    // A dot before the last slash belongs to a directory, so "/a.b/game" has no extension.
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return name.substr(dot);
}

static bool copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in && out.good();
}

static std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Autostart::make_work(std::string *error)
{
    if (!work.empty())
        return true;
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tevro-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        *error = "cannot make a temporary directory";
        return false;
    }
    work = name.data();
    return true;
}

bool Autostart::Attach(int device, const std::string &file, std::string *error)
{
    std::string drive;
    if (!Serve(device, file, &drive, error))
        return false;
    drive_lines.push_back("DrivePath" + std::to_string(device) + " = " + drive);
    return true;
}

// A cartridge is shown as a file in a card directory that is its host directory, so that the new
// file a save writes beside it can replace it
bool Autostart::AttachCartridge(const std::string &file, std::string *error)
{
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "cannot read " + file;
        return false;
    }
    size_t slash = file.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    TheMemoryCard.AddOverlay("/rd/.cartridge", dir);
    std::string card_path = "/rd/.cartridge/cartridge.crt";
    TheMemoryCard.AddOverlay(card_path, file);
    const char *problem = cartridge_check && TheMemoryCard.Mount() ? cartridge_check(card_path.c_str()) : nullptr;
    if (problem) {
        *error = file + " " + problem;
        return false;
    }
    drive_lines.push_back("Cartridge = " + card_path);
    return true;
}

bool Autostart::Serve(int device, const std::string &file, std::string *card_path, std::string *error)
{
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "cannot read " + file;
        return false;
    }
    // A load address and at most 64 KB: anything larger is no C64 program
    const long max_program = 65536 + 2;
    if (strcasecmp(extension_of(file).c_str(), ".prg") == 0 && st.st_size > max_program) {
        *error = file + " has " + std::to_string(static_cast<long long>(st.st_size)) +
                 " bytes; a C64 program has at most " + std::to_string(max_program);
        return false;
    }
    if (!make_work(error))
        return false;

    // Card paths without blanks: the preferences file cuts values at a blank.
    std::string tag = served == 0 ? std::string() : "-" + std::to_string(served);
    served++;
    std::string extension = extension_of(file);
    std::string drive = "/rd/.autostart" + tag;
    if (strcasecmp(extension.c_str(), ".prg") == 0) {
        std::string dir = work + "/program" + tag;
        size_t slash = file.rfind('/');
        std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
        if (mkdir(dir.c_str(), 0755) != 0 || !copy_file(file, dir + "/" + base)) {
            *error = "cannot copy " + file;
            return false;
        }
        copies.push_back(Copy{device, dir, base, file});
        TheMemoryCard.AddOverlay(drive, dir);
    } else {
        for (char c : extension)
            drive += (c == ' ' || c == '\t') ? '_' : c;
        TheMemoryCard.AddOverlay(drive, file);
        // A snapshot is loaded, not served: the machine checks it as it reads it
        bool snapshot = strcasecmp(extension.c_str(), ".fss") == 0;
        const char *problem =
            file_check && !snapshot && TheMemoryCard.Mount() ? file_check(drive.c_str()) : nullptr;
        if (problem) {
            *error = file + " " + problem;
            return false;
        }
    }
    *card_path = drive;
    return true;
}

void Autostart::Start(const std::string &file)
{
    // A slow load (the processor-level drive) may take minutes: RUN waits for its READY.
    TheTypist.TypeWhenReady(LoadCommandFor(file));
    TheTypist.TypeWhenReady("RUN\n");
}

bool Autostart::Finish(const std::string &rd, std::string *error)
{
    if (drive_lines.empty() && !defaults)
        return true;
    if (!make_work(error))
        return false;
    // The card's own preferences (or none) with the attached drives replaced.
    std::stringstream prefs;
    std::ifstream original(defaults ? std::string() : rd + "/Tevro.fpr");
    std::string line;
    while (std::getline(original, line)) {
        std::string key = line.substr(0, line.find_first_of(" \t"));
        bool replaced = false;
        for (const std::string &d : drive_lines)
            replaced |= d.compare(0, key.size() + 1, key + " ") == 0;
        if (!replaced)
            prefs << line << "\n";
    }
    for (const std::string &d : drive_lines)
        prefs << d << "\n";
    std::ofstream out(work + "/Tevro.fpr", std::ios::binary);
    out << prefs.str();
    out.close();
    if (!out) {
        *error = "cannot write the preferences for the command line's files";
        return false;
    }
    TheMemoryCard.AddOverlay("/rd/Tevro.fpr", work + "/Tevro.fpr");
    return true;
}

// What the C64 saved beside a program is not thrown away: the directory then stays, and the
// user is told where it is
void Autostart::Cleanup()
{
    if (work.empty())
        return;
    std::string dir = work;
    work.clear();
    unlink((dir + "/Tevro.fpr").c_str());
    bool kept = false;
    for (const Copy &c : copies) {
        std::vector<std::string> saved;
        if (DIR *d = opendir(c.dir.c_str())) {
            while (struct dirent *e = readdir(d))
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..") && e->d_name != c.program)
                    saved.push_back(e->d_name);
            closedir(d);
        }
        if (read_all(c.dir + "/" + c.program) != read_all(c.source))
            saved.push_back(c.program);
        if (!saved.empty()) {
            fprintf(stderr, "tevro: %zu file(s) saved on drive %d are kept in %s\n", saved.size(), c.device,
                    c.dir.c_str());
            kept = true;
            continue;
        }
        unlink((c.dir + "/" + c.program).c_str());
        rmdir(c.dir.c_str());
    }
    copies.clear();
    drive_lines.clear();
    served = 0;
    if (!kept)
        rmdir(dir.c_str());
}

}  // namespace host
