// Program paths on the console's card "/rd" (RAM disk or the cart's card): a path joined to the
// current directory, and its components one by one.
#pragma once

#include <errno.h>
#include <stddef.h>
#include <string.h>

const int CARD_PATH_MAX = 256;

// full (2 * CARD_PATH_MAX + 1 bytes) = path if absolute, else cwd/path; false (ENAMETOOLONG)
// if path is too long.
inline bool join_path(char *full, const char *cwd, const char *path)
{
    if (strlen(path) >= CARD_PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    strcpy(full, path[0] == '/' ? "" : cwd);
    strcat(full, "/");
    strcat(full, path);
    return true;
}

// The next component at or after p (slashes skipped) and its length; nullptr if there is none.
inline char *next_component(char *p, size_t *length)
{
    while (*p == '/')
        p++;
    char *end = p;
    while (*end && *end != '/')
        end++;
    *length = static_cast<size_t>(end - p);
    return *length ? p : nullptr;
}
