// The desktop's user folders.
#include "host/user_folders.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace host {

// Finds the desktop's folders from environment variables, with defaults below the home folder, or
// below the current directory when HOME is unset or empty. MakeFolder creates such a folder, and
// FreeName then picks an unused file name in it.
static std::string home()
{
    const char *h = getenv("HOME");
    return h && *h ? h : ".";
}

// Only an absolute path counts; a relative, empty or unset variable gives the default.
static std::string from_environment(const char *name, const std::string &otherwise)
{
    const char *v = getenv(name);
    return v && *v == '/' ? v : otherwise;
}

std::string DataFolder()
{
    return from_environment("XDG_DATA_HOME", home() + "/.local/share") + "/tevro";
}

std::string PicturesFolder()
{
    return from_environment("XDG_PICTURES_DIR", home() + "/Pictures");
}

bool MakeFolder(const std::string &path, std::string *error)
{
    // Starting at 1 skips the root: "/a/b" is handled as "/a", then "/a/b".
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/')
            continue;
        std::string part = path.substr(0, at);
        struct stat st;
        if (stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        if (mkdir(part.c_str(), 0755) != 0) {
            *error = "cannot make " + part + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

std::string FreeName(const std::string &folder, const std::string &prefix, const std::string &extension)
{
    std::string path;
    struct stat st;
    // Three digits are a minimum: 7 gives 007, 1000 stays 1000.
    for (int n = 1;; n++) {
        char number[16];
        snprintf(number, sizeof number, "%03d", n);
        path = folder + "/" + prefix + "-" + number + extension;
        if (stat(path.c_str(), &st) != 0)
            return path;
    }
}

}  // namespace host
