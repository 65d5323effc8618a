#pragma once
// Terminal input as DOS key bytes. The terminal library hands over raw bytes and the keys it has
// already decoded from their escape sequences, each with the time it arrived; the parser turns
// them into what DOS function 07h returns: one byte, or 00h and then the scan code.
//
// What the parser itself decides: whether an Escape stands alone or starts an Alt combination
// (Escape and a letter within escapeTimeoutMicros), Backspace as 7Fh, Ctrl-@, UTF-8 text as its
// code page 437 byte, and the keys whose escape sequences the library's terminal description
// lacks (TERM=vt100, TERM=dumb): the keypad's application-mode sequences (ESC O and a letter),
// and the xterm and VT220 sequences of F1-F10, the cursor keys, Home, End, PgUp, PgDn, Insert
// and Delete, also with Shift and F1-F10 with Ctrl or Alt (ESC [ 21 ~ is F10, ESC [ 1 ; 2 P
// Shift-F1). A sequence whose bytes follow each other within the timeout is its key (ESC O P is
// F1, not Alt-O and P); other sequences are dropped whole.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

// A key the library decoded: a plain byte (scan 0), or an extended key (byte 00h and its scan
// code).
struct DosKey {
  uint8_t byte = 0;
  uint8_t scan = 0;
};

class KeyParser {
 public:
  // The library has already waited its own escape delay for a sequence; this is how much longer
  // an Escape waits for the letter of an Alt combination before it counts as the Escape key.
  static constexpr uint64_t escapeTimeoutMicros = 25000;

  // utf8: bytes from 80h up are UTF-8 text; otherwise they are dropped (their meaning is unknown).
  explicit KeyParser(bool utf8 = true) : utf8Input(utf8) {}

  void feedByte(uint8_t byte, uint64_t nowMicros);
  void feedKey(DosKey key, uint64_t nowMicros);
  // Settles an Escape (or a started sequence) whose time is up.
  void expire(uint64_t nowMicros);
  // When expire() has something to settle, if anything waits.
  std::optional<uint64_t> deadline() const;

  bool hasByte() const { return !output.empty(); }
  uint8_t takeByte();
  // Forgets every key not yet taken, and a started Escape, sequence or UTF-8 character with it.
  void discard();

 private:
  enum class Pending : uint8_t {
    none,
    escape,   // Escape, nothing after it yet
    escapeO,  // Escape O: Alt-O, or an SS3 sequence whose last byte is still to come
    ss3,      // Escape O and parameters (a modifier): its letter is still to come
    csi,      // Escape [ and maybe parameters: a control sequence whose last byte is to come
  };

  // The parameters of the sequence being received, as in Escape [ 15 ; 2 ~: at most two numbers.
  struct Parameters {
    uint16_t numbers[2] = {0, 0};
    uint8_t fields = 0;    // fields begun
    bool unknown = false;  // a byte or a field that no key's sequence has
    void add(uint8_t byte);
    // Field i, 1 where it is empty or missing (a modifier of 1 is none).
    unsigned field(int i) const { return i < fields && numbers[i] != 0 ? numbers[i] : 1; }
  };

  void plainByte(uint8_t byte, uint64_t nowMicros);
  void afterEscape(uint8_t byte, uint64_t nowMicros);
  void afterEscapeO(uint8_t byte, uint64_t nowMicros);
  void sequenceEnd(Pending kind, uint8_t final);
  void utf8Byte(uint8_t byte);
  void emitExtended(uint8_t scan);

  bool utf8Input;
  Pending pending = Pending::none;
  uint64_t pendingSince = 0;
  Parameters parameters;      // of the ss3 or csi sequence being received
  std::string utf8Bytes;      // the UTF-8 character being received
  size_t utf8Expected = 0;    // its length, as its first byte gives it
  std::deque<uint8_t> output;
};

// The scan code the keyboard BIOS gives Alt with this key (letters in either case, digits, '-'
// and '='), or 0 when it has none.
uint8_t altScanCode(uint8_t character);
