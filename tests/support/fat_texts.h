#pragma once
// The FAT code's refusals in words, for the failure messages of tests.

#include "platform/fat/boot_sector.h"
#include "platform/fat/chain_check.h"

const char* mountErrorText(MountError error);
const char* chainDamageText(ChainDamage damage);
