#pragma once
// F1: two lines of help about the active window over the message area, until Escape.

void showHelp();
