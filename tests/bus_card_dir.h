// A scratch directory for drive tests: fixture files are written here by the tests.
#ifndef BUS_CARD_DIR_H
#define BUS_CARD_DIR_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

class CardDir {
public:
	CardDir()
	{
		char tmpl[] = "/tmp/tevro_bus_XXXXXX";
		root = mkdtemp(tmpl);
	}
	~CardDir() { remove_tree(root); }

	// Path on the host, for the test's own file access
	std::string host_path(const std::string &name) const { return root + "/" + name; }
	// Path as the drives see it
	std::string card_path(const std::string &name) const { return host_path(name); }

	void write(const std::string &name, const std::vector<uint8_t> &data) const
	{
		FILE *f = fopen(host_path(name).c_str(), "wb");
		if (!data.empty())
			fwrite(data.data(), 1, data.size(), f);
		fclose(f);
	}
	bool exists(const std::string &name) const
	{
		struct stat st;
		return ::stat(host_path(name).c_str(), &st) == 0;
	}
	std::vector<uint8_t> read(const std::string &name) const
	{
		std::vector<uint8_t> data;
		FILE *f = fopen(host_path(name).c_str(), "rb");
		if (f == nullptr)
			return data;
		int c;
		while ((c = fgetc(f)) != EOF)
			data.push_back(static_cast<uint8_t>(c));
		fclose(f);
		return data;
	}
	void mkdir(const std::string &name) const { ::mkdir(host_path(name).c_str(), 0755); }

	std::string root;

private:
	static void remove_tree(const std::string &path)
	{
		DIR *d = opendir(path.c_str());
		if (d != nullptr) {
			while (struct dirent *e = readdir(d)) {
				std::string n = e->d_name;
				if (n != "." && n != "..")
					remove_tree(path + "/" + n);
			}
			closedir(d);
			rmdir(path.c_str());
		} else {
			unlink(path.c_str());
		}
	}
};

#endif
