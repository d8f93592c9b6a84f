// The machine's disk. On the original machine the program's files and its
// high score table sat in one directory; here the game's content may be
// installed read-only while the table belongs to the player, so the disk has
// two folders: the content folder the game's files are read from, and the
// player's folder where the program keeps what it writes.
//
// Both default to the current directory (an empty folder name), so a run in
// a folder that holds everything, as tests and the source tree do, sees one
// directory as before.
#pragma once

#include <string>

namespace pc::disk {

// Sets the two folders; an empty name is the current directory.
void set_folders(std::string content, std::string user);
const std::string& content_folder();
const std::string& user_folder();

// The path to open one of the game's files by: `name` in the content folder
// (an absolute `name` stays as it is).
std::string content_path(const char* name);
// The path of a file the program keeps for the player (the high score table
// and its working files): `name` in the player's folder.
std::string user_path(const char* name);

}  // namespace pc::disk
