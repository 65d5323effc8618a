#include "platform/terminal/key_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Parser times are in microseconds: 25 * ms is 25000.
constexpr uint64_t ms = 1000;

// Bytes that reach the parser together, at one moment.
struct Arrival {
  // A std::string, so that it can carry the 00h of Ctrl-@; that case builds it with a count
  // because a plain literal would end at the zero.
  std::string bytes;
  uint64_t at = 0;
};

struct ParserCase {
  const char* name;
  std::vector<Arrival> arrivals;
  // Passed to expire unchanged, so it is on the same clock as Arrival::at: an x arriving at 20 *
  // ms with 20 * ms here is settled at the moment it arrives.
  uint64_t settleAt;  // the parser is asked to settle at this time after the last arrival
  std::vector<uint8_t> expected;
  bool utf8 = true;
};

// Two digits and a space per byte, so {0x00, 0x10} becomes "00 10 " with a trailing space that
// literal expectations must include. The buffer's fourth char holds the terminating zero.
std::string hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    text += digits;
  }
  return text;
}

// Empties the parser of finished bytes only; an Escape still waiting for its timeout stays inside
// and does not show up here.
std::vector<uint8_t> drain(KeyParser& parser) {
  std::vector<uint8_t> bytes;
  while (parser.hasByte()) bytes.push_back(parser.takeByte());
  return bytes;
}

const std::vector<ParserCase> parserCases = {
    {"printable ASCII is itself", {{"aZ ~", 0}}, 0, {'a', 'Z', ' ', '~'}},
    {"control keys are themselves",
     {{"\x01\x09\x0D\x1A\x08", 0}},
     0,
     {0x01, 0x09, 0x0D, 0x1A, 0x08}},
    {"DEL is Backspace", {{"\x7F", 0}}, 0, {0x08}},
    {"Ctrl-@ arrives extended, as 00h is the extended prefix",
     {{std::string(1, '\0'), 0}},
     0,
     {0x00, 0x03}},

    {"a lone Escape waits for its timeout", {{"\x1b", 0}}, 10 * ms, {}},
    {"a lone Escape is 1Bh once the timeout is over", {{"\x1b", 0}}, 25 * ms, {0x1B}},
    {"Escape and a letter in one read are Alt", {{"\x1bq", 0}}, 0, {0x00, 0x10}},
    {"Alt with a capital letter has the same scan code", {{"\x1bQ", 0}}, 0, {0x00, 0x10}},
    {"Alt-W, Alt-O, Alt-X, Alt-D",
     {{"\033w\033o\033x\033d", 0}},
     0,
     {0x00, 0x11, 0x00, 0x18, 0x00, 0x2D, 0x00, 0x20}},
    {"the letter may follow within the timeout",
     {{"\x1b", 0}, {"x", 20 * ms}},
     20 * ms,
     {0x00, 0x2D}},
    {"a letter after the timeout is a key of its own",
     {{"\x1b", 0}, {"x", 30 * ms}},
     30 * ms,
     {0x1B, 'x'}},
    {"Alt with a digit, minus and equals",
     {{"\0331\0339\0330\033-\033=", 0}},
     0,
     {0x00, 0x78, 0x00, 0x80, 0x00, 0x81, 0x00, 0x82, 0x00, 0x83}},
    {"Alt with a key the BIOS has no Alt code for gives nothing",
     {{"\x1b,\x1b\x0D", 0}, {"k", 1}},
     1,
     {'k'}},
    {"two Escapes: the first stands alone at once", {{"\x1b\x1b", 0}}, 1 * ms, {0x1B}},
    {"two Escapes, both settled", {{"\x1b\x1b", 0}}, 30 * ms, {0x1B, 0x1B}},

    {"Escape O alone is Alt-O", {{"\x1bO", 0}}, 30 * ms, {0x00, 0x18}},
    {"an unknown SS3 sequence is dropped whole", {{"\x1bOz", 0}, {"a", 1}}, 1, {'a'}},
    {"an SS3 sequence with a modifier DOS has no key for is dropped whole, final letter and all",
     {{"\x1bO4P\x1bO5;1A", 0}, {"d", 1}},
     1,
     {'d'}},
    {"Escape O and a letter after the timeout are Alt-O and the letter",
     {{"\x1bO", 0}, {"P", 30 * ms}},
     30 * ms,
     {0x00, 0x18, 'P'}},
    {"a started SS3 sequence with a modifier is dropped at its timeout",
     {{"\x1bO2", 0}, {"e", 30 * ms}},
     30 * ms,
     {'e'}},
    {"an unknown CSI sequence is dropped whole", {{"\x1b[1;5A", 0}, {"b", 1}}, 1, {'b'}},
    {"a CSI sequence that never ends is dropped at its timeout",
     {{"\x1b[12", 0}, {"c", 30 * ms}},
     30 * ms,
     {'c'}},
    {"the last byte of F10 after the timeout is a key of its own",
     {{"\x1b[21", 0}, {"~", 30 * ms}},
     30 * ms,
     {'~'}},
    {"a control byte breaks off a CSI sequence and counts", {{"\x1b[1\x09", 0}}, 0, {0x09}},

    {"UTF-8 text is its code page 437 byte",
     {{"\xC3\xA9\xE2\x96\x91\xC3\x9F", 0}},
     0,
     {0x82, 0xB0, 0xE1}},
    {"the smiley glyph is the byte 01h", {{"\xE2\x98\xBA", 0}}, 0, {0x01}},
    {"a character code page 437 lacks gives nothing",
     {{"\xE2\x82\xAC\xF0\x9F\x98\x80z", 0}},
     0,
     {'z'}},
    {"overlong encodings and surrogates are not text",
     {{"\xC0\xAF\xE0\x80\xAF\xED\xA0\x80y", 0}},
     0,
     {'y'}},
    {"a broken character is dropped, the next byte kept",
     {{"\xC3"
       "a\xA9",
       0}},
     0,
     {'a'}},
    {"bytes from 80h up mean nothing outside UTF-8", {{"\xC3\xA9q", 0}}, 0, {'q'}, false},
};

TEST(KeyParser, TurnsTerminalBytesIntoDosKeyBytes) {
  for (const ParserCase& test : parserCases) {
    SCOPED_TRACE(test.name);
    KeyParser parser(test.utf8);
    std::vector<uint8_t> got;
    for (const Arrival& arrival : test.arrivals) {
      // The cast keeps bytes from 80h up positive where char is signed.
      for (char byte : arrival.bytes) parser.feedByte(static_cast<uint8_t>(byte), arrival.at);
    }
    // Called once, after the last byte. In the case with x at 30 ms, feedByte itself must
    // therefore settle the overdue Escape first, giving 1B 78; otherwise the x would join it as
    // Alt-X.
    parser.expire(test.settleAt);
    got = drain(parser);
    EXPECT_EQ(hex(got), hex(test.expected));
  }
}

// What the keypad sends in application mode where the terminal description names none of it
// (tmux-256color): each key means what it means on the PC's keypad with Num Lock on.
TEST(KeyParser, KeypadInApplicationModeGivesItsKeys) {
  struct KeypadCase {
    char final;  // after Escape O
    std::vector<uint8_t> expected;
  };
  const KeypadCase cases[] = {
      {'M', {0x0D}}, {'I', {0x09}}, {' ', {' '}},  {'X', {'='}},  {'j', {'*'}},  {'k', {'+'}},
      {'l', {','}},  {'m', {'-'}},  {'n', {'.'}},  {'o', {'/'}},  {'p', {'0'}},  {'q', {'1'}},
      {'r', {'2'}},  {'s', {'3'}},  {'t', {'4'}},  {'u', {'5'}},  {'v', {'6'}},  {'w', {'7'}},
      {'x', {'8'}},  {'y', {'9'}},
      // The cursor keys in application mode, and PF1-PF4 as F1-F4.
      {'A', {0x00, 0x48}}, {'B', {0x00, 0x50}}, {'C', {0x00, 0x4D}}, {'D', {0x00, 0x4B}},
      {'H', {0x00, 0x47}}, {'F', {0x00, 0x4F}}, {'P', {0x00, 0x3B}}, {'Q', {0x00, 0x3C}},
      {'R', {0x00, 0x3D}}, {'S', {0x00, 0x3E}},
  };
  for (const KeypadCase& test : cases) {
    SCOPED_TRACE(std::string("Escape O ") + test.final);
    // Both timings must give the same bytes: for M, 0D from the keypad and then 7A from the z.
    for (bool oneRead : {true, false}) {
      // In one read, or Escape O and the letter just inside the timeout (a slow terminal).
      KeyParser parser;
      parser.feedByte(0x1B, 0);
      parser.feedByte('O', 0);
      // One microsecond before the timeout the letter must still belong to Escape O. Left alone
      // past the timeout, Escape O would turn into Alt-O, 00 18.
      uint64_t at = oneRead ? 0 : KeyParser::escapeTimeoutMicros - 1;
      parser.feedByte(static_cast<uint8_t>(test.final), at);
      parser.feedByte('z', at);  // the key after it is a key of its own
      parser.expire(at + 30 * ms);
      std::vector<uint8_t> expected = test.expected;
      expected.push_back('z');
      EXPECT_EQ(hex(drain(parser)), hex(expected)) << (oneRead ? "one read" : "slow");
    }
  }
}

// The xterm and VT220 sequences of keys that a terminal description may lack (of these vt100
// names the cursor keys and F1-F4 in application mode only, dumb none): tmux sends them whatever
// TERM says inside it.
TEST(KeyParser, KeysByTheirSequences) {
  struct SequenceCase {
    const char* sequence;
    std::vector<uint8_t> expected;
  };
  const SequenceCase cases[] = {
      // The cursor keys in normal mode, xterm's Home and End.
      {"\x1b[A", {0x00, 0x48}}, {"\x1b[B", {0x00, 0x50}}, {"\x1b[C", {0x00, 0x4D}},
      {"\x1b[D", {0x00, 0x4B}}, {"\x1b[H", {0x00, 0x47}}, {"\x1b[F", {0x00, 0x4F}},
      // The VT220 editing keys (tmux, the Linux console), rxvt's Home and End.
      {"\x1b[1~", {0x00, 0x47}}, {"\x1b[2~", {0x00, 0x52}}, {"\x1b[3~", {0x00, 0x53}},
      {"\x1b[4~", {0x00, 0x4F}}, {"\x1b[5~", {0x00, 0x49}}, {"\x1b[6~", {0x00, 0x51}},
      {"\x1b[7~", {0x00, 0x47}}, {"\x1b[8~", {0x00, 0x4F}},
      // F1-F10: VT220 numbers (rxvt's F1-F4 too), xterm's SS3 and CSI letters for F1-F4.
      {"\x1b[11~", {0x00, 0x3B}}, {"\x1b[12~", {0x00, 0x3C}}, {"\x1b[13~", {0x00, 0x3D}},
      {"\x1b[14~", {0x00, 0x3E}}, {"\x1b[15~", {0x00, 0x3F}}, {"\x1b[17~", {0x00, 0x40}},
      {"\x1b[18~", {0x00, 0x41}}, {"\x1b[19~", {0x00, 0x42}}, {"\x1b[20~", {0x00, 0x43}},
      {"\x1b[21~", {0x00, 0x44}}, {"\x1bOP", {0x00, 0x3B}},    {"\x1bOS", {0x00, 0x3E}},
      // Shift (modifier 2): Shift-F1 to Shift-F10; the cursor keys stay themselves, as on the PC.
      {"\x1b[1;2P", {0x00, 0x54}},  {"\x1b[1;2Q", {0x00, 0x55}},  {"\x1b[1;2R", {0x00, 0x56}},
      {"\x1b[1;2S", {0x00, 0x57}},  {"\x1b[15;2~", {0x00, 0x58}}, {"\x1b[17;2~", {0x00, 0x59}},
      {"\x1b[18;2~", {0x00, 0x5A}}, {"\x1b[19;2~", {0x00, 0x5B}}, {"\x1b[20;2~", {0x00, 0x5C}},
      {"\x1b[21;2~", {0x00, 0x5D}}, {"\x1bO2P", {0x00, 0x54}},    {"\x1bO1;2S", {0x00, 0x57}},
      {"\x1b[1;2A", {0x00, 0x48}},  {"\x1b[1;2D", {0x00, 0x4B}},  {"\x1b[1;2H", {0x00, 0x47}},
      {"\x1b[1;2F", {0x00, 0x4F}},  {"\x1b[2;2~", {0x00, 0x52}},  {"\x1b[3;2~", {0x00, 0x53}},
      {"\x1b[6;2~", {0x00, 0x51}},  {"\x1bO2B", {0x00, 0x50}},
      // Ctrl (5) and Alt (3) with F1-F10, as terminfo's F25 and F49 rows give them.
      {"\x1b[1;5P", {0x00, 0x5E}}, {"\x1b[21;5~", {0x00, 0x67}}, {"\x1b[1;3P", {0x00, 0x68}},
      {"\x1b[21;3~", {0x00, 0x71}},
      {"\x1b[Z", {0x00, 0x0F}},  // Shift-Tab
      // No DOS key: dropped whole. F11, F12, numbers no key has, other modifiers, Ctrl or Alt
      // with the cursor keys, three fields, private parameters (a device's answer), a paste
      // mark.
      {"\x1b[23~", {}},    {"\x1b[24~", {}},     {"\x1b[16~", {}},    {"\x1b[9~", {}},
      {"\x1b[1;4P", {}},   {"\x1b[15;6~", {}},   {"\x1b[1;5A", {}},   {"\x1b[1;7B", {}},
      {"\x1b[3;5~", {}},   {"\x1b[1;3H", {}},    {"\x1b[1;2;3A", {}}, {"\x1b[2;2A", {}},
      {"\x1b[?1;2c", {}},  {"\x1b[200~", {}},    {"\x1b[1;2Z", {}},   {"\x1b[E", {}},
      {"\x1bO5;1A", {}},   {"\x1b[99999999~", {}},
  };
  for (const SequenceCase& test : cases) {
    std::string shown = test.sequence;
    shown.replace(0, 1, "ESC ");
    SCOPED_TRACE(shown);
    // In one read, and byte by byte, each just inside the timeout after the one before.
    for (uint64_t step : {uint64_t{0}, KeyParser::escapeTimeoutMicros - 1}) {
      KeyParser parser;
      uint64_t at = 0;
      for (const char* byte = test.sequence; *byte != 0; ++byte, at += step) {
        parser.feedByte(static_cast<uint8_t>(*byte), at);
      }
      parser.feedByte('z', at);  // the key after it is a key of its own
      parser.expire(at + 30 * ms);
      std::vector<uint8_t> expected = test.expected;
      expected.push_back('z');
      EXPECT_EQ(hex(drain(parser)), hex(expected)) << (step == 0 ? "one read" : "slow");
    }
  }
}

TEST(KeyParser, DiscardForgetsKeysAndWhatWasStarted) {
  struct DiscardCase {
    const char* name;
    std::string before;  // fed, then discarded
    std::string after;   // fed after the discard, 30 ms later
    std::vector<uint8_t> expected;
  };
  // Each "after" would read differently if anything survived the discard. In the last case E2 98
  // BA would complete the smiley, 01h; with its first two bytes forgotten, BA is a stray byte that
  // gives nothing and only z remains.
  const DiscardCase cases[] = {
      {"keys not yet taken", "ab\x1bq", "c", {'c'}},
      {"a lone Escape never becomes 1Bh", "\x1b", "", {}},
      {"an Escape waiting for its Alt letter", "\x1b", "x", {'x'}},
      {"a started CSI sequence", "\x1b[1;2", "y", {'y'}},
      {"half a UTF-8 character", "\xE2\x98", "\xBAz", {'z'}},
  };
  for (const DiscardCase& test : cases) {
    SCOPED_TRACE(test.name);
    KeyParser parser;
    for (char byte : test.before) parser.feedByte(static_cast<uint8_t>(byte), 0);
    parser.discard();
    EXPECT_FALSE(parser.hasByte());
    // With nothing started there is nothing to wait for, so the deadline must go away along with
    // the keys.
    EXPECT_FALSE(parser.deadline());
    // At 30 ms an Escape left over from time 0 would be overdue and come out as 1Bh ahead of the
    // new byte.
    for (char byte : test.after) parser.feedByte(static_cast<uint8_t>(byte), 30 * ms);
    parser.expire(60 * ms);
    EXPECT_EQ(hex(drain(parser)), hex(test.expected));
  }
}

TEST(KeyParser, TellsWhenAnEscapeSettles) {
  KeyParser parser;
  EXPECT_FALSE(parser.deadline());
  parser.feedByte(0x1B, 100 * ms);
  // An ASSERT, since the lines below dereference the deadline.
  ASSERT_TRUE(parser.deadline());
  // The deadline is a point in time, not a remaining wait: the arrival at 100 ms plus the timeout.
  EXPECT_EQ(*parser.deadline(), 100 * ms + KeyParser::escapeTimeoutMicros);
  // The limit is inclusive: one microsecond earlier the Escape still waits, at the deadline itself
  // it settles.
  parser.expire(*parser.deadline() - 1);
  EXPECT_FALSE(parser.hasByte());
  parser.expire(*parser.deadline());
  EXPECT_EQ(hex(drain(parser)), "1B ");
  EXPECT_FALSE(parser.deadline());
}

// A DosKey with a nonzero first value gives that single byte; with zero there it gives 00h and the
// second value. expire is never called, so feedKey alone has to decide what becomes of a waiting
// Escape.
TEST(KeyParser, DecodedKeysArriveAsDosKeys) {
  KeyParser parser;
  parser.feedKey(DosKey{0, 0x3B}, 0);  // F1
  parser.feedKey(DosKey{0x08, 0}, 0);  // KEY_BACKSPACE
  // Escape just before a decoded key (Alt-F1 on some terminals): the key alone.
  parser.feedByte(0x1B, 1 * ms);
  parser.feedKey(DosKey{0, 0x48}, 2 * ms);
  // An Escape long before it still counts on its own.
  parser.feedByte(0x1B, 10 * ms);
  // 30 ms after the Escape, so its timeout is over and 1B comes out before 00 50. The key at 2 ms
  // came only 1 ms after its Escape and swallowed it.
  parser.feedKey(DosKey{0, 0x50}, 40 * ms);
  EXPECT_EQ(hex(drain(parser)), "00 3B 08 00 48 1B 00 50 ");
}

TEST(KeyParser, AltScanCodesCoverTheWholeAlphabet) {
  // In keyboard order, because scan codes run along the rows: Q to P are 10h to 19h, A to L 1Eh to
  // 26h, Z to M 2Ch to 32h, with gaps between the rows.
  const char* letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  const uint8_t scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                           0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                           0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (int i = 0; i < 26; ++i) {
    SCOPED_TRACE(letters[i]);
    EXPECT_EQ(altScanCode(static_cast<uint8_t>(letters[i])), scans[i]);
    EXPECT_EQ(altScanCode(static_cast<uint8_t>(letters[i] - 'A' + 'a')), scans[i]);
  }
  // '[' directly follows 'Z' in ASCII, so this catches a letter range that is one too long. Zero
  // means that there is no Alt code.
  EXPECT_EQ(altScanCode('['), 0);
}

}  // namespace
