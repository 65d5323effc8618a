#pragma once
// The drive descriptions of the mtools configuration files, read the way mtools reads them:
// sections "drive x:" (replacing what earlier files said of x), "drive+ x:" (appending),
// "+drive x:" (prepending), "clear_drive x:"; variables name=value, quoted strings, flags,
// comments from '#'; keywords in any case. A file that mtools would refuse (an unknown
// keyword, a syntax error) is skipped as a whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MtoolsDrive {
  char letter = 0;          // 'A' to 'Z'
  std::string file;         // as written: ~ and $VAR not yet expanded
  uint64_t offset = 0;
  uint32_t partition = 0;   // 0: not a partitioned device
  bool exclusive = false;
  bool synchronous = false;
  bool noDelay = false;
};

enum class MtoolsAction : uint8_t { replace, append, prepend, clear };

struct MtoolsStatement {
  MtoolsAction action = MtoolsAction::replace;
  MtoolsDrive drive;  // only the letter for clear
};

// The statements of one file in order; empty when mtools would refuse the file.
std::optional<std::vector<MtoolsStatement>> parseMtoolsConfig(std::string_view text);

// The descriptions that the files (their texts, in mtools' reading order) leave, in the order
// mtools tries them.
std::vector<MtoolsDrive> combineMtoolsConfigs(const std::vector<std::string>& texts);
