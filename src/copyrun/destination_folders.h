#pragma once
// The folders of the source tree on the run's destination: which the disk holds already (a
// folder there that answers to the name in any case), which an entry there keeps off the disk
// (a file of the name), and which the copy makes, with its parents, before a file goes in.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

// Judges every source folder for this run's destination: SourceFolder::onDisk, entries and
// diskPath, a parent before its sub-folders.
void judgeFoldersOnDestination();

// Every name in a folder of the disk (its DOS path, "" for the root), short and long, hidden
// files and folders too, upper-cased as the disk compares them.
std::unordered_set<std::string> namesInDiskFolder(const std::string& diskPath);

// The DOS path on the disk of the source folder `folder` ("" for the start folder), made there
// with the parents it still lacks; nothing when one could not be made.
std::optional<std::string> diskFolderFor(uint16_t folder);
