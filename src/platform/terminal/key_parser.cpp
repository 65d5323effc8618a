#include "platform/terminal/key_parser.h"

#include "platform/cp437.h"
#include "platform/unicode.h"
#include "platform/scan_codes.h"

namespace {

// The keys a terminal sends as Escape O and one letter: the keypad in application mode (as
// tmux, xterm and VTE switch it when the keypad is enabled), the cursor keys in application mode
// and PF1-PF4. The terminal library decodes those its terminal description names; the rest reach
// the parser, and mean here what the key means on the PC.
struct Ss3Key {
  uint8_t final;  // the letter after Escape O
  DosKey key;
};
constexpr Ss3Key ss3Keys[] = {
    {'M', {0x0D, 0}},  // keypad Enter
    {'I', {0x09, 0}},  // keypad Tab
    {' ', {' ', 0}},   // keypad space
    {'X', {'=', 0}},  {'j', {'*', 0}}, {'k', {'+', 0}}, {'l', {',', 0}}, {'m', {'-', 0}},
    {'n', {'.', 0}},  {'o', {'/', 0}}, {'p', {'0', 0}}, {'q', {'1', 0}}, {'r', {'2', 0}},
    {'s', {'3', 0}},  {'t', {'4', 0}}, {'u', {'5', 0}}, {'v', {'6', 0}}, {'w', {'7', 0}},
    {'x', {'8', 0}},  {'y', {'9', 0}},
    {'A', {0, scanUp}},   {'B', {0, scanDown}}, {'C', {0, scanRight}}, {'D', {0, scanLeft}},
    {'H', {0, scanHome}}, {'F', {0, scanEnd}},
    {'P', {0, scanF1}},   {'Q', {0, scanF2}},   {'R', {0, scanF3}},    {'S', {0, scanF4}},
};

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
      if (byte >= 0x30 && byte <= 0x3F) {  // more parameters
        pendingSince = nowMicros;
        return;
      }
      pending = Pending::none;
      if (byte >= 0x20 && byte <= 0x7E) return;  // the final byte: a modified key DOS lacks
      plainByte(byte, nowMicros);
      return;
    case Pending::csi:
      if (byte >= 0x20 && byte <= 0x3F) {  // parameters and intermediates
        pendingSince = nowMicros;
        return;
      }
      pending = Pending::none;
      if (byte >= 0x40 && byte <= 0x7E) return;  // the final byte: the sequence is dropped whole
      plainByte(byte, nowMicros);
      return;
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
  for (const Ss3Key& known : ss3Keys) {
    if (known.final != byte) continue;
    if (known.key.byte == 0) {
      emitExtended(known.key.scan);
    } else {
      output.push_back(known.key.byte);
    }
    return;
  }
  if (byte >= 0x30 && byte <= 0x3F) {  // a parameter: Escape O 2 P and the like
    pending = Pending::ss3;
    pendingSince = nowMicros;
    return;
  }
  if (byte >= 0x20 && byte <= 0x7E) return;  // the last byte of an unknown SS3 sequence
  plainByte(byte, nowMicros);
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
