// The desktop's file browser: folder listings and the recent files.
#include "host/file_chooser.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace host {

namespace {

// In lower case here; UsableFile compares without regard to case.
const char *const EXTENSIONS[] = {".prg", ".d64", ".x64", ".t64", ".p00", ".lnx", ".fss"};

std::string base_name(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Links are followed, so a link to a regular file counts as one.
bool exists_as_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool UsableFile(const std::string &path)
{
    std::string name = base_name(path);
    size_t dot = name.rfind('.');
    // Only the last dot counts: "GAME.D64" is usable, "game.d64.gz" isn't. A name whose only dot
    // comes first, such as ".prg", has no extension.
    if (dot == std::string::npos || dot == 0)
        return false;
    for (const char *e : EXTENSIONS)
        if (strcasecmp(name.c_str() + dot, e) == 0)
            return true;
    return false;
}

std::vector<ChooserEntry> ListFolder(const std::string &folder, const std::vector<std::string> &recent)
{
    std::vector<ChooserEntry> list;
    // These keep the order they come in; only the folders and files below are sorted.
    for (const std::string &r : recent)
        if (exists_as_file(r))
            list.push_back(ChooserEntry{"recent: " + base_name(r), r, false});
    // Cuts the last part off: "/home/user" gives "/home". For "/home" nothing is left, which the
    // next line turns into "/", and the root is its own parent.
    std::string parent = folder.size() > 1 ? folder.substr(0, folder.rfind('/')) : "/";
    list.push_back(ChooserEntry{"..", parent.empty() ? "/" : parent, true});

    std::vector<ChooserEntry> folders, files;
    // A folder that can't be opened still gives the recent files and "..", so there is a way back
    // out.
    if (DIR *d = opendir(folder.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            // Leaves out hidden entries, and with them the "." and ".." that readdir reports.
            if (name[0] == '.')
                continue;
            std::string path = (folder == "/" ? "" : folder) + "/" + name;
            struct stat st;
            if (stat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                folders.push_back(ChooserEntry{name + "/", path, true});
            else if (S_ISREG(st.st_mode) && UsableFile(name))
                files.push_back(ChooserEntry{name, path, false});
        }
        closedir(d);
    }
    // Compares bytes, so capitals come before small letters.
    auto by_name = [](const ChooserEntry &a, const ChooserEntry &b) { return a.label < b.label; };
    std::sort(folders.begin(), folders.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    list.insert(list.end(), folders.begin(), folders.end());
    list.insert(list.end(), files.begin(), files.end());
    return list;
}

// Remembers the file's name for Add even if it doesn't exist yet. Lines that aren't absolute paths
// are skipped and don't count towards KEPT.
void RecentFiles::Load(const std::string &f)
{
    file = f;
    paths.clear();
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line) && paths.size() < KEPT)
        if (!line.empty() && line[0] == '/')
            paths.push_back(line);
}

void RecentFiles::Add(const std::string &path)
{
    // Taking out an earlier entry first keeps each added path in the list once and moves it to the
    // front.
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    paths.insert(paths.begin(), path);
    if (paths.size() > KEPT)
        paths.resize(KEPT);
    // Before a Load with a name, the list lives in memory only.
    if (file.empty())
        return;
    std::ofstream out(file);
    for (const std::string &p : paths)
        out << p << "\n";
}

}  // namespace host
