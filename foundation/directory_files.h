// Removing the files of a directory tree while keeping its directories: used
// by the SOAP interface to empty folders and by the on-disk tables before they
// write their index anew.
//
// Stateless; any thread may call it. The caller owns the tree.
#pragma once

#include "foundation/str.h"

// Removes every file under the directory, descending into each subdirectory
// whose name does not begin with "."; the directories themselves stay. Each
// removal is quiet: a file that cannot be removed is left without a log line.
void remove_directory_files(const str& path);
