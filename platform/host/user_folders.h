// Where the desktop keeps what the user makes: snapshots and the recent files in the data
// folder ($XDG_DATA_HOME/tevro, else ~/.local/share/tevro), screenshots in the pictures folder
// ($XDG_PICTURES_DIR, else ~/Pictures), so that nothing lands in the current directory.
#pragma once

#include <string>

namespace host {

std::string DataFolder();
std::string PicturesFolder();
// Makes the folder and its parents; false with the reason when that fails.
bool MakeFolder(const std::string &path, std::string *error);
// folder/PREFIX-NNN.EXTENSION with the first number from 1 that no file has yet.
std::string FreeName(const std::string &folder, const std::string &prefix, const std::string &extension);

}  // namespace host
