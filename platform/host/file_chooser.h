// The desktop's file browser: any folder of the host, the files the C64 can use (programs, disk
// images, archives, snapshots) and the folders, with the last files used offered first.
#pragma once

#include <string>
#include <vector>

namespace host {

struct ChooserEntry {
    std::string label;   // what the list shows
    std::string path;    // the host path
    bool folder;
};

// The list for a folder: the recent files that still exist, then "..", the folders and the
// usable files of the folder, each group sorted by name.
std::vector<ChooserEntry> ListFolder(const std::string &folder, const std::vector<std::string> &recent);
// Whether the C64 side can use a file, by its extension (.prg .d64 .x64 .t64 .p00 .lnx .fss).
bool UsableFile(const std::string &path);

// The recent files, newest first, kept in a file of one path per line.
class RecentFiles {
public:
    static constexpr size_t KEPT = 8;
    void Load(const std::string &file);
    // Puts path first and writes the list back (a failed write only loses the list).
    void Add(const std::string &path);
    const std::vector<std::string> &Paths() const { return paths; }

private:
    std::string file;
    std::vector<std::string> paths;
};

}  // namespace host
