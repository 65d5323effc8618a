#include "platform/terminal/key_parser.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/unicode.h"
#include "platform/scan_codes.h"

namespace {

constexpr uint8_t functionKey(int n) { return static_cast<uint8_t>(scanF1 + n - 1); }

// The keys a terminal sends as Escape O and one character: the keypad in application mode (as
// tmux, xterm and VTE switch it when the keypad is enabled), meaning here what the key means on
// the PC's keypad with Num Lock on. The terminal library decodes those its terminal description
// names; the rest reach the parser.
struct KeypadKey {
  uint8_t final;  // the character after Escape O
  uint8_t byte;
};
constexpr KeypadKey keypadKeys[] = {
    {'M', 0x0D},  // keypad Enter
    {'I', 0x09},  // keypad Tab
    {' ', ' '},   // keypad space
    {'X', '='},  {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'},
    {'p', '0'},  {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'},
    {'w', '7'},  {'x', '8'}, {'y', '9'},
};

// The keys whose sequence ends in a letter, after Escape O (the cursor keys in application
// mode, PF1-PF4) or Escape [ (the cursor keys in normal mode, and xterm's keys with a modifier:
// Escape [ 1 ; 2 A).
struct ScanKey {
  unsigned code;  // the letter; for the VT220 keys, the number before ~
  uint8_t scan;
};
constexpr ScanKey letterKeys[] = {
    {'A', scanUp},   {'B', scanDown},       {'C', scanRight},      {'D', scanLeft},
    {'H', scanHome}, {'F', scanEnd},        {'P', functionKey(1)}, {'Q', functionKey(2)},
    {'R', functionKey(3)}, {'S', functionKey(4)},
};

// The VT220 keys, Escape [ n ~: as xterm, tmux and the Linux console number them, with rxvt's
// Home and End (7 and 8).
constexpr ScanKey numberedKeys[] = {
    {1, scanHome},         {2, scanInsert},        {3, scanDelete},        {4, scanEnd},
    {5, scanPageUp},       {6, scanPageDown},      {7, scanHome},          {8, scanEnd},
    {11, functionKey(1)},  {12, functionKey(2)},   {13, functionKey(3)},   {14, functionKey(4)},
    {15, functionKey(5)},  {17, functionKey(6)},   {18, functionKey(7)},   {19, functionKey(8)},
    {20, functionKey(9)},  {21, functionKey(10)},
};

template <size_t n>
std::optional<uint8_t> scanOf(const ScanKey (&keys)[n], unsigned code) {
  for (const ScanKey& key : keys) {
    if (key.code == code) return key.scan;
  }
  return std::nullopt;
}

// A key with xterm's modifier (1, plus 1 for Shift, 2 for Alt, 4 for Ctrl). F1-F10 with Shift,
// Ctrl or Alt have rows of their own; Shift leaves the cursor keys as they are, as on the PC. The
// other combinations have no DOS code.
std::optional<uint8_t> withModifier(uint8_t scan, unsigned modifier) {
  bool function = scan >= scanF1 && scan <= scanF10;
  auto row = [&](uint8_t first) { return static_cast<uint8_t>(first + scan - scanF1); };
  switch (modifier) {
    case 1:
      return scan;
    case 2:
      return function ? row(scanShiftF1) : scan;
    case 3:
      if (function) return row(scanAltF1);
      break;
    case 5:
      if (function) return row(scanCtrlF1);
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

uint8_t altScanCode(uint8_t character) {
  if (character >= 'a' && character <= 'z') return scanAltLetter(static_cast<char>(character));
  if (character >= 'A' && character <= 'Z') {
    return scanAltLetter(static_cast<char>(character - 'A' + 'a'));
  }
  if (character >= '1' && character <= '9') {
    return static_cast<uint8_t>(scanAlt1 + (character - '1'));
  }
  if (character == '0') return scanAlt0;
  if (character == '-') return scanAltMinus;
  if (character == '=') return scanAltEquals;
  return 0;
}

void KeyParser::feedByte(uint8_t byte, uint64_t nowMicros) {
  expire(nowMicros);
  switch (pending) {
    case Pending::none:
      plainByte(byte, nowMicros);
      return;
    case Pending::escape:
      pending = Pending::none;
      afterEscape(byte, nowMicros);
      return;
    case Pending::escapeO:
      pending = Pending::none;
      afterEscapeO(byte, nowMicros);
      return;
    case Pending::ss3:
    case Pending::csi: {
      if (byte >= 0x20 && byte <= 0x3F) {  // parameters and intermediates
        parameters.add(byte);
        pendingSince = nowMicros;
        return;
      }
      Pending kind = pending;
      pending = Pending::none;
      if (byte >= 0x40 && byte <= 0x7E) {
        sequenceEnd(kind, byte);
        return;
      }
      plainByte(byte, nowMicros);
      return;
    }
  }
}

void KeyParser::feedKey(DosKey key, uint64_t nowMicros) {
  expire(nowMicros);
  // Escape before a decoded key is Alt with that key; DOS has no code for those, so the key
  // comes alone. A started sequence or UTF-8 character is broken off.
  pending = Pending::none;
  utf8Bytes.clear();
  if (key.byte == 0) {
    emitExtended(key.scan);
  } else {
    output.push_back(key.byte);
  }
}

void KeyParser::expire(uint64_t nowMicros) {
  if (pending == Pending::none || nowMicros - pendingSince < escapeTimeoutMicros) return;
  if (pending == Pending::escape) output.push_back(0x1B);
  if (pending == Pending::escapeO) emitExtended(scanAltO);
  pending = Pending::none;
}

std::optional<uint64_t> KeyParser::deadline() const {
  if (pending == Pending::none) return std::nullopt;
  return pendingSince + escapeTimeoutMicros;
}

void KeyParser::discard() {
  output.clear();
  pending = Pending::none;
  utf8Bytes.clear();
}

uint8_t KeyParser::takeByte() {
  uint8_t byte = output.front();
  output.pop_front();
  return byte;
}

void KeyParser::plainByte(uint8_t byte, uint64_t nowMicros) {
  if (!utf8Bytes.empty()) {
    if ((byte & 0xC0) == 0x80) {
      utf8Byte(byte);
      return;
    }
    utf8Bytes.clear();  // a broken character is dropped
  }
  if (byte == 0x1B) {
    pending = Pending::escape;
    pendingSince = nowMicros;
    return;
  }
  if (byte == 0x7F) {
    output.push_back(0x08);  // the Backspace key of most terminals
    return;
  }
  if (byte == 0x00) {
    emitExtended(scanCtrlAt);
    return;
  }
  if (byte < 0x80) {
    output.push_back(byte);
    return;
  }
  if (!utf8Input) return;
  // A stray continuation byte or a byte that starts no character is not UTF-8: dropped.
  utf8Expected = utf8Length(byte);
  if (utf8Expected > 1) utf8Bytes.assign(1, static_cast<char>(byte));
}

void KeyParser::afterEscape(uint8_t byte, uint64_t nowMicros) {
  if (byte == '[') {
    pending = Pending::csi;
    pendingSince = nowMicros;
    parameters = Parameters{};
    return;
  }
  if (byte == 'O') {
    pending = Pending::escapeO;
    pendingSince = nowMicros;
    return;
  }
  if (byte == 0x1B) {  // the first Escape stood alone; the second waits in its turn
    output.push_back(0x1B);
    pending = Pending::escape;
    pendingSince = nowMicros;
    return;
  }
  // Alt with a key the BIOS has no Alt code for gives nothing, as on the PC.
  if (uint8_t scan = altScanCode(byte)) emitExtended(scan);
}

void KeyParser::afterEscapeO(uint8_t byte, uint64_t nowMicros) {
  for (const KeypadKey& known : keypadKeys) {
    if (known.final == byte) {
      output.push_back(known.byte);
      return;
    }
  }
  if (std::optional<uint8_t> scan = scanOf(letterKeys, byte)) {
    emitExtended(*scan);
    return;
  }
  if (byte >= 0x30 && byte <= 0x3F) {  // a parameter: Escape O 2 P and the like
    pending = Pending::ss3;
    pendingSince = nowMicros;
    parameters = Parameters{};
    parameters.add(byte);
    return;
  }
  if (byte >= 0x20 && byte <= 0x7E) return;  // the last byte of an unknown SS3 sequence
  plainByte(byte, nowMicros);
}

// The last byte of a sequence with parameters: Escape [ ... final, or Escape O, a modifier and
// the letter (Escape O 2 P, Escape O 1 ; 2 P). What is no key is dropped.
void KeyParser::sequenceEnd(Pending kind, uint8_t final) {
  if (parameters.unknown) return;
  std::optional<uint8_t> scan;
  unsigned modifier = 1;
  if (kind == Pending::ss3) {
    if (parameters.fields == 2 && parameters.field(0) != 1) return;
    modifier = parameters.field(parameters.fields - 1);
    scan = scanOf(letterKeys, final);
  } else if (final == '~') {
    modifier = parameters.field(1);
    scan = scanOf(numberedKeys, parameters.field(0));
  } else if (final == 'Z' && parameters.fields == 0) {
    scan = scanShiftTab;  // Shift-Tab, Escape [ Z
  } else if (parameters.field(0) == 1) {
    modifier = parameters.field(1);
    scan = scanOf(letterKeys, final);
  }
  if (scan) scan = withModifier(*scan, modifier);
  if (scan) emitExtended(*scan);
}

void KeyParser::Parameters::add(uint8_t byte) {
  if (fields == 0) fields = 1;
  if (byte >= '0' && byte <= '9') {
    uint16_t& number = numbers[fields - 1];
    number = static_cast<uint16_t>(std::min(number * 10 + (byte - '0'), 1000));
  } else if (byte == ';' && fields < 2) {
    ++fields;
  } else {
    unknown = true;
  }
}

void KeyParser::utf8Byte(uint8_t byte) {
  utf8Bytes += static_cast<char>(byte);
  if (utf8Bytes.size() < utf8Expected) return;
  Utf8Step character = nextUtf8(utf8Bytes, 0);  // overlong forms, surrogates: dropped
  utf8Bytes.clear();
  if (character.invalidByte) return;
  int shown = unicodeToCp437(character.point);
  if (shown >= 0) output.push_back(static_cast<uint8_t>(shown));
}

void KeyParser::emitExtended(uint8_t scan) {
  output.push_back(0x00);
  output.push_back(scan);
}
