#pragma once
// The hints of the bottom row (row 23) that a run and the options screen both show.

// "Hit ESCAPE at any prompt to abort the process." while a run asks its questions.
void writeAbortHint();
// "Hit ESCAPE to return" while a message or the help waits, then the wait for Escape alone.
void waitAtEscapeHint();
