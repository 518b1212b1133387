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

#include "host/memory_card.h"
#include "host/touch_typist.h"

namespace host {

Autostart TheAutostart;

static std::string extension_of(const std::string &name)
{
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

bool Autostart::Prepare(const std::string &file, const std::string &rd, std::string *error)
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
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tevro-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        *error = "cannot make a temporary directory";
        return false;
    }
    work = name.data();

    // Card paths without blanks: the preferences file cuts values at a blank.
    std::string extension = extension_of(file);
    std::string drive;
    if (strcasecmp(extension.c_str(), ".prg") == 0) {
        std::string dir = work + "/program";
        size_t slash = file.rfind('/');
        std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
        program = base;
        source = file;
        if (mkdir(dir.c_str(), 0755) != 0 || !copy_file(file, dir + "/" + base)) {
            *error = "cannot copy " + file;
            return false;
        }
        drive = "/rd/.autostart";
        TheMemoryCard.AddOverlay(drive, dir);
    } else {
        std::string safe;
        for (char c : extension)
            safe += (c == ' ' || c == '\t') ? '_' : c;
        drive = "/rd/.autostart" + safe;
        TheMemoryCard.AddOverlay(drive, file);
        const char *problem = file_check && TheMemoryCard.Mount() ? file_check(drive.c_str()) : nullptr;
        if (problem) {
            *error = file + " " + problem;
            return false;
        }
    }

    // The card's own preferences with drive 8 replaced.
    std::stringstream prefs;
    std::ifstream original(rd + "/Tevro.fpr");
    std::string line;
    while (std::getline(original, line)) {
        std::string key = line.substr(0, line.find_first_of(" \t"));
        if (key != "DrivePath8")
            prefs << line << "\n";
    }
    prefs << "DrivePath8 = " << drive << "\n";
    std::ofstream out(work + "/Tevro.fpr", std::ios::binary);
    out << prefs.str();
    out.close();
    if (!out) {
        *error = "cannot write the preferences for " + file;
        return false;
    }
    TheMemoryCard.AddOverlay("/rd/Tevro.fpr", work + "/Tevro.fpr");

    // A slow load (the processor-level drive) may take minutes: RUN waits for its READY.
    TheTypist.TypeWhenReady("LOAD\"*\",8,1\n");
    TheTypist.TypeWhenReady("RUN\n");
    return true;
}

// What the C64 saved beside the program is not thrown away: the directory then stays, and the
// user is told where it is
void Autostart::Cleanup()
{
    if (work.empty())
        return;
    std::string dir = work;
    work.clear();
    unlink((dir + "/Tevro.fpr").c_str());
    std::string drive = dir + "/program";
    std::vector<std::string> saved;
    if (DIR *d = opendir(drive.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..") && e->d_name != program)
                saved.push_back(e->d_name);
        closedir(d);
    }
    if (!program.empty() && read_all(drive + "/" + program) != read_all(source))
        saved.push_back(program);
    if (!saved.empty()) {
        fprintf(stderr, "tevro: %zu file(s) saved on drive 8 are kept in %s\n", saved.size(), drive.c_str());
        return;
    }
    unlink((drive + "/" + program).c_str());
    rmdir(drive.c_str());
    rmdir(dir.c_str());
}

}  // namespace host
