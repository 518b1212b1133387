#include "host/memory_card.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "fat.h"

namespace host {

MemoryCard TheMemoryCard;

static const char CARD_DIRECTORY[] = "rd";

void MemoryCard::Configure(const std::string &host_directory)
{
    configured = host_directory;
}

bool MemoryCard::Mount()
{
    char resolved[PATH_MAX];
    struct ::stat st;
    // Cleared first, so a failed mount leaves the card unmounted even if an earlier one had
    // worked.
    mounted = false;
    if (!realpath(configured.c_str(), resolved) || (stat)(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // The canonical form matters: stays_inside compares this text with the results of realpath.
    root = resolved;
    mounted = true;
    cwd = "/rd";
    return true;
}

// The card path is matched as text against the normalised path in Translate, so it must start with
// "/rd" and have no trailing slash. A host path that cannot be resolved adds nothing. Mount leaves
// the list alone, so overlays may be added before it.
void MemoryCard::AddOverlay(const std::string &card_path, const std::string &host_path)
{
    char resolved[PATH_MAX];
    if (realpath(host_path.c_str(), resolved))
        overlays.push_back(Overlay{card_path, resolved});
}

void MemoryCard::Unmount()
{
    mounted = false;
    overlays.clear();
    cwd = "/rd";
}

// The deepest existing ancestor of host (or host itself) must resolve to a
// place inside the mounted directory. A symbolic link whose target does not
// exist is refused wherever it lies on the path: whatever was made through it
// would land where the link points, inside or not.
static bool stays_inside(const std::string &root, std::string host)
{
    char resolved[PATH_MAX];
    for (;;) {
        if (realpath(host.c_str(), resolved)) {
            size_t n = root.size();
            // The character after the prefix must end the path or be a slash: with the root
            // "/tmp/rd", "/tmp/rd/a" passes while "/tmp/rd2/a" is refused.
            return strncmp(resolved, root.c_str(), n) == 0 && (resolved[n] == 0 || resolved[n] == '/');
        }
        struct ::stat st;
        // lstat looks at the link itself, so a link that realpath could not follow is still seen
        // here.
        if (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return false;
        // The last component does not exist yet, as for a file about to be created, so its parent
        // is tried next, but never anything above the root.
        size_t slash = host.rfind('/');
        if (slash == std::string::npos || host.size() <= root.size())
            return false;
        host.erase(slash);
    }
}

// Works on the text first and looks at the host's links only at the end. On an error neither
// output is touched.
int MemoryCard::Translate(const char *path, std::string *host, std::string *card) const
{
    if (!mounted || !path || !*path)
        return ENOENT;
    // With the current directory "/rd/games", "../a.d64" becomes "/rd/games/../a.d64", which the
    // loop reduces to the parts "rd" and "a.d64".
    std::string full = path[0] == '/' ? std::string(path) : cwd + "/" + path;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= full.size()) {
        size_t end = full.find('/', start);
        if (end == std::string::npos)
            end = full.size();
        std::string part = full.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // The first part is the card's own directory and cannot be removed, so "/rd/.." is
            // refused here.
            if (parts.size() <= 1)
                return EACCES;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty() || parts[0] != CARD_DIRECTORY)
        return ENOENT;
    std::string c = "/";
    c += CARD_DIRECTORY;
    for (size_t i = 1; i < parts.size(); i++)
        c += "/" + parts[i];
    // sizeof counts the terminating zero, which makes it 3, the length of "/rd": "/rd/a.d64"
    // leaves "/a.d64" to append to the root, and "/rd" itself leaves nothing.
    std::string base = root, h = root + c.substr(sizeof CARD_DIRECTORY);
    for (const Overlay &o : overlays) {
        // The added slash keeps an overlay at "/rd/x" from catching "/rd/xy". The loop does not
        // stop at a match, so the overlay added last wins, and its own host path becomes the base
        // for the check below.
        if (c == o.card || c.compare(0, o.card.size() + 1, o.card + "/") == 0) {
            base = o.host;
            h = o.host + c.substr(o.card.size());
        }
    }
    if (h.size() >= PATH_MAX)
        return ENAMETOOLONG;
    if (!stays_inside(base, h))
        return EACCES;
    *host = h;
    if (card)
        *card = c;
    return 0;
}

int MemoryCard::ChangeDirectory(const char *path)
{
    std::string h, c;
    int error = Translate(path, &h, &c);
    struct ::stat st;
    if (!error && (stat)(h.c_str(), &st) != 0)
        error = errno;
    if (!error && !S_ISDIR(st.st_mode))
        error = ENOTDIR;
    if (error)
        return error;
    // Changed only after all checks have passed, and in normalised form, so a failure keeps the
    // old directory.
    cwd = c;
    return 0;
}

}  // namespace host

using host::TheMemoryCard;

// A snapshot of the names taken by diropen; next is the index of the name dirnext tries next. The
// caller holds it until dirclose deletes it.
struct DIR_ITER {
    std::string host;
    std::vector<std::string> names;
    size_t next = 0;
};

static bool fail(int error)
{
    errno = error;
    return false;
}

bool fatInitDefault(void)
{
    return TheMemoryCard.Mount() || fail(ENODEV);
}

// Entries are listed in byte order of their names, "." and ".." first, so
// that the listing is the same on every host.
DIR_ITER *diropen(const char *path)
{
    std::string h;
    int error = TheMemoryCard.Translate(path, &h);
    if (error) {
        errno = error;
        return nullptr;
    }
    DIR *d = opendir(h.c_str());
    if (!d)
        return nullptr;
    DIR_ITER *it = new DIR_ITER;
    it->host = h;
    while (struct dirent *e = readdir(d))
        it->names.push_back(e->d_name);
    closedir(d);
    std::sort(it->names.begin(), it->names.end(), [](const std::string &a, const std::string &b) {
        bool a_dots = a == "." || a == "..", b_dots = b == "." || b == "..";
        if (a_dots != b_dots)
            return a_dots;
        return a < b;
    });
    return it;
}

int dirnext(DIR_ITER *dir, char *filename, struct stat *st)
{
    if (!dir || !filename)
        return -1;
    while (dir->next < dir->names.size()) {
        // The index moves on before stat is tried, so a name that has vanished or is a dangling
        // link is skipped once and not retried.
        const std::string &name = dir->names[dir->next++];
        struct ::stat s;
        if ((stat)((dir->host + "/" + name).c_str(), &s) != 0)
            continue;
        // Longer names are cut, so the caller's buffer needs room for 256 bytes with the
        // terminator.
        size_t n = std::min(name.size(), (size_t)255);
        memcpy(filename, name.data(), n);
        filename[n] = 0;
        if (st)
            *st = s;
        return 0;
    }
    return -1;
}

int dirclose(DIR_ITER *dir)
{
    if (!dir)
        return -1;
    delete dir;
    return 0;
}

// Only regular files are opened: a named pipe or a device would block or never end. The open
// itself does not wait (O_NONBLOCK, cleared afterwards) and never follows a final symbolic link,
// so what is checked is what is opened; a link inside the card is opened at its resolved target.
FILE *fatFopen(const char *path, const char *mode)
{
    std::string h;
    int error = TheMemoryCard.Translate(path, &h);
    if (error) {
        errno = error;
        return nullptr;
    }
    // A plus sign asks for both directions whatever the first letter: "r+" gives O_RDWR without
    // creating the file, "w+" adds creation and truncation below.
    int flags = strchr(mode, '+') ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'w')
        flags |= O_CREAT | O_TRUNC;
    else if (mode[0] == 'a')
        flags |= O_CREAT | O_APPEND;
    char resolved[PATH_MAX];
    struct ::stat link;
    if (lstat(h.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (!realpath(h.c_str(), resolved)) {
            errno = EACCES;
            return nullptr;
        }
        h = resolved;
    }
    // Set in advance for a file that opens but is not regular: fstat succeeds then and sets no
    // error of its own.
    errno = ENXIO;
    int fd = open(h.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct ::stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Saved because close may change errno.
        int e = errno;
        close(fd);
        errno = e;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *f = fdopen(fd, mode);
    // The stream owns the descriptor only if fdopen succeeded; otherwise it must be closed here.
    if (!f)
        close(fd);
    return f;
}

// The host file system holds what the program has written once the C library has passed it on,
// and keeps it when the simulated console stops at any point
int fatCommit(FILE *file)
{
    return fflush(file);
}

int fatRemove(const char *path) noexcept
{
    std::string h;
    int error = TheMemoryCard.Translate(path, &h);
    if (error) {
        errno = error;
        return -1;
    }
    return (remove)(h.c_str());
}

int fatRename(const char *from, const char *to) noexcept
{
    std::string a, b;
    int error = TheMemoryCard.Translate(from, &a);
    // Both names are translated before the host is touched; an error in the first one is the one
    // reported.
    if (!error)
        error = TheMemoryCard.Translate(to, &b);
    if (error) {
        errno = error;
        return -1;
    }
    return (rename)(a.c_str(), b.c_str());
}

int fatStat(const char *path, struct stat *st) noexcept
{
    std::string h;
    int error = TheMemoryCard.Translate(path, &h);
    if (error) {
        errno = error;
        return -1;
    }
    return (stat)(h.c_str(), st);
}

int fatChdir(const char *path) noexcept
{
    int error = TheMemoryCard.ChangeDirectory(path);
    if (error) {
        errno = error;
        return -1;
    }
    return 0;
}

int fatMkdir(const char *path, mode_t mode) noexcept
{
    std::string h;
    int error = TheMemoryCard.Translate(path, &h);
    if (error) {
        errno = error;
        return -1;
    }
    return (mkdir)(h.c_str(), mode);
}

char *fatGetcwd(char *buffer, size_t size) noexcept
{
    const std::string &cwd = TheMemoryCard.CurrentDirectory();
    // The size must include the terminator: "/rd" needs 4 bytes.
    if (!buffer || size < cwd.size() + 1) {
        errno = ERANGE;
        return nullptr;
    }
    memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return buffer;
}
