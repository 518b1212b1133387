// The memory card: a host directory mounted as "/rd". Program paths are
// resolved lexically against the current directory; a path that names
// anything outside "/rd" (another absolute path, ".." above "/rd", or a
// symbolic link inside the directory that leads out of it, or to nothing) is
// refused. Files are opened only when they are regular files.
#pragma once

#include <string>
#include <vector>

namespace host {

class MemoryCard {
public:
    // The host directory mounted by the next Mount (default "rd").
    void Configure(const std::string &host_directory);
    bool Mount();
    // Also forgets the overlays.
    void Unmount();
    // Shows a host file (or directory) at a card path such as "/rd/x.d64",
    // in place of whatever the mounted directory holds there.
    void AddOverlay(const std::string &card_path, const std::string &host_path);

    // Translates a program path. 0 and the host path (and, if wanted, the
    // normalised card path), or an errno value.
    int Translate(const char *path, std::string *host, std::string *card = nullptr) const;
    int ChangeDirectory(const char *path);
    const std::string &CurrentDirectory() const { return cwd; }

private:
    struct Overlay {
        std::string card;
        std::string host;   // canonical
    };

    std::string configured = "rd";
    std::vector<Overlay> overlays;
    std::string root;   // canonical host path of the mounted directory
    bool mounted = false;
    std::string cwd = "/rd";
};

extern MemoryCard TheMemoryCard;

}  // namespace host
