#pragma once
// The editors of the choice windows: Left and Right step the focused field through its choices,
// Up and Down move the focus between the two fields of a two-field window.

#include <cstdint>

void destDriveKey(uint8_t scan);
void deleteSourceKey(uint8_t scan);
void filterModeKey(uint8_t scan);
void attributeMaskKey(uint8_t scan);
void sourceAttributeKey(uint8_t scan);
void destAttributeKey(uint8_t scan);
void priorityKey(uint8_t scan);
void promptLabelKey(uint8_t scan);
