// Packs directories and files into the RAM disk image linked into the console program: the
// root "/rd" holds the contents of each directory given and each file given by its own name.
// Format (little-endian words): "TVRD", entry count, then per entry its name offset, parent
// entry, data offset, size and flags (1 = directory); names and 4-aligned data follow.
// Entry 0 is the root; children come in name order, so the image is the same on every run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    uint32_t parent;
    bool directory;
    fs::path source;
};

static void add_tree(std::vector<Entry> &entries, const fs::path &dir, uint32_t parent)
{
    std::vector<fs::path> children;
    for (const auto &item : fs::directory_iterator(dir))
        children.push_back(item.path());
    std::sort(children.begin(), children.end());
    for (const auto &child : children) {
        bool directory = fs::is_directory(child);
        entries.push_back({ child.filename().string(), parent, directory, child });
        if (directory)
            add_tree(entries, child, static_cast<uint32_t>(entries.size() - 1));
    }
}

static void put32(std::vector<uint8_t> &out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: rdpack IMAGE [DIRECTORY|FILE]...\n");
        return 2;
    }
    std::vector<Entry> entries{ { "rd", 0, true, {} } };
    for (int i = 2; i < argc; i++) {
        fs::path input(argv[i]);
        if (fs::is_directory(input)) {
            add_tree(entries, input, 0);
        } else if (fs::is_regular_file(input)) {
            entries.push_back({ input.filename().string(), 0, false, input });
        } else {
            std::fprintf(stderr, "rdpack: %s is neither a file nor a directory\n", argv[i]);
            return 1;
        }
    }

    const size_t header = 8 + 20 * entries.size();
    std::vector<uint8_t> out(header, 0);
    put32(out, 0, 0x44525654);  // "TVRD"
    put32(out, 4, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); i++) {
        put32(out, 8 + 20 * i, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), entries[i].name.begin(), entries[i].name.end());
        out.push_back(0);
    }
    for (size_t i = 0; i < entries.size(); i++) {
        const Entry &e = entries[i];
        size_t at = 8 + 20 * i;
        put32(out, at + 4, e.parent);
        put32(out, at + 16, e.directory ? 1 : 0);
        if (e.directory)
            continue;
        while (out.size() % 4)
            out.push_back(0);
        std::ifstream in(e.source, std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "rdpack: cannot read %s\n", e.source.c_str());
            return 1;
        }
        put32(out, at + 8, static_cast<uint32_t>(out.size()));
        put32(out, at + 12, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    while (out.size() % 4)
        out.push_back(0);

    std::ofstream file(argv[1], std::ios::binary);
    file.write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) {
        std::fprintf(stderr, "rdpack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
