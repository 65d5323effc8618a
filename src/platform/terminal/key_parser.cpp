#include "platform/terminal/key_parser.h"

#include "platform/cp437.h"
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
  continuationBytes = 0;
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
  continuationBytes = 0;
}

uint8_t KeyParser::takeByte() {
  uint8_t byte = output.front();
  output.pop_front();
  return byte;
}

void KeyParser::plainByte(uint8_t byte, uint64_t nowMicros) {
  if (continuationBytes > 0) {
    if ((byte & 0xC0) == 0x80) {
      utf8Byte(byte);
      return;
    }
    continuationBytes = 0;  // a broken character is dropped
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
  if (byte >= 0xC2 && byte <= 0xDF) {
    codePoint = byte & 0x1Fu;
    continuationBytes = 1;
    minimumCodePoint = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    codePoint = byte & 0x0Fu;
    continuationBytes = 2;
    minimumCodePoint = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    codePoint = byte & 0x07u;
    continuationBytes = 3;
    minimumCodePoint = 0x10000;
  }
  // Anything else (a stray continuation byte, C0h, C1h, F5h-FFh) is not UTF-8: dropped.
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
  codePoint = (codePoint << 6) | (byte & 0x3Fu);
  if (--continuationBytes > 0) return;
  bool valid = codePoint >= minimumCodePoint && codePoint <= 0x10FFFF &&
               !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
  if (!valid) return;
  int character = unicodeToCp437(codePoint);
  if (character >= 0) output.push_back(static_cast<uint8_t>(character));
}

void KeyParser::emitExtended(uint8_t scan) {
  output.push_back(0x00);
  output.push_back(scan);
}
