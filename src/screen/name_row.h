#pragma once
// Row 22, below the frame: the host name of the file the user looks at (the entry under the tag
// cursor, the file the preview shows), where it is not the DOS name the list shows.

#include <string_view>

// `hostName` (UTF-8; other bytes shown as '?') from column 1 in colorText, characters code page
// 437 lacks as '?'; a name longer than the row's 78 cells loses its head to "...", so that its
// end stays. An empty name blanks the row.
void showNameRow(std::string_view hostName);
