#pragma once
// The volume label of the destination: asked for after copying and written into its root
// directory.

// Asks for the label and writes it; Escape leaves the disk and the label as they were.
void promptVolumeLabel();
// The label (1 to 11 characters) onto the destination.
void writeVolumeLabel(const char* label);
