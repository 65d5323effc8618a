#pragma once
// Files already on the destination: leave them, or move them all into the source directory and
// the file table.

// What the run does after the question: go on with the files left where they are, check the
// disk again now that they were moved (those that could not be stay on it), or end.
enum class FilesHandled { left, moved, ended };

FilesHandled handleFilesOnDestination();
