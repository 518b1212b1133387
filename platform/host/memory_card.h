// The memory card: a host directory mounted as "/rd". Program paths are
// resolved lexically against the current directory; a path that names
// anything outside "/rd" (another absolute path, ".." above "/rd", or a
// symbolic link inside the directory that leads out of it) is refused.
#pragma once

#include <string>

namespace host {

class MemoryCard {
public:
    // The host directory mounted by the next Mount (default "rd").
    void Configure(const std::string &host_directory);
    bool Mount();
    void Unmount();

    // Translates a program path. 0 and the host path (and, if wanted, the
    // normalised card path), or an errno value.
    int Translate(const char *path, std::string *host, std::string *card = nullptr) const;
    int ChangeDirectory(const char *path);
    const std::string &CurrentDirectory() const { return cwd; }

private:
    std::string configured = "rd";
    std::string root;   // canonical host path of the mounted directory
    bool mounted = false;
    std::string cwd = "/rd";
};

extern MemoryCard TheMemoryCard;

}  // namespace host
