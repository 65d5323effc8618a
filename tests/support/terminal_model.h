#pragma once
// A small terminal for tests: it interprets the bytes a terminal program writes (cursor
// positions and moves, erasing, SGR colours with 24-bit ones, the cursor switch, the Linux
// console's palette, the line-drawing set, UTF-8 text, the wrap that waits in the last column)
// and keeps the cells a terminal would show. A byte or sequence it does not know fails the test.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A colour as SGR gives it.
struct ModelColour {
  enum class Kind : uint8_t { terminalDefault, indexed, rgb };
  Kind kind = Kind::terminalDefault;
  uint32_t value = 0;  // indexed: 0-255 in SGR order (0 black, 1 red, ... 9-15 bright); rgb 0xRRGGBB
  bool operator==(const ModelColour&) const = default;
};

ModelColour indexedColour(uint32_t index);
ModelColour rgbColour(uint32_t rgb);

// What a terminal writes characters with.
struct ModelPen {
  ModelColour foreground;
  ModelColour background;
  bool bold = false;
  bool blink = false;
  bool operator==(const ModelPen&) const = default;
};

struct ModelCell {
  std::string glyph = " ";   // one character, in UTF-8
  bool lineDrawing = false;  // written while the line-drawing set was selected
  ModelPen pen;
  bool operator==(const ModelCell&) const = default;
};

class TerminalModel {
 public:
  TerminalModel(int rows, int columns);

  void feed(std::string_view bytes);
  // As a terminal window resized: the cells both sizes have stay, new ones are blank.
  void resize(int rows, int columns);

  int rows() const { return rowCount; }
  int columns() const { return columnCount; }
  const ModelCell& cell(int row, int column) const;
  // The glyphs of one row.
  std::string rowText(int row) const;

  // Which cells a character was written into since the last forgetWrites().
  bool written(int row, int column) const;
  int writtenCount() const;
  void forgetWrites();

  int cursorRow() const { return row; }
  int cursorColumn() const { return column; }
  bool cursorVisible() const { return cursorShown; }
  // The Linux console's palette entry (its colour order), as ESC ] P set it; 0 if never set.
  uint32_t consolePalette(int entry) const { return palette[static_cast<size_t>(entry)]; }

 private:
  enum class State : uint8_t { ground, escape, csi, charset, osc, oscPalette, utf8 };

  void groundByte(uint8_t byte);
  void escapeByte(uint8_t byte);
  void csiByte(uint8_t byte);
  void controlSequence(uint8_t final);
  void selectGraphics();
  void print(const std::string& glyph);
  ModelCell blank() const;
  void erase(int fromCell, int toCell);
  void lineFeed();
  void moveTo(int toRow, int toColumn);
  void fail(const std::string& what);
  ModelCell& at(int atRow, int atColumn);

  int rowCount;
  int columnCount;
  std::vector<ModelCell> cells;
  std::vector<bool> writes;

  State state = State::ground;
  std::string sequence;  // the bytes of the sequence being read, for messages
  std::string parameters;
  std::string glyph;
  int glyphBytesLeft = 0;

  int row = 0;
  int column = 0;
  bool wrapPending = false;  // the last column was written: the next character goes on a new row
  bool cursorShown = true;
  ModelPen pen;
  bool shiftedOut = false;    // SO: the line-drawing set of G1
  bool g0LineDrawing = false;  // ESC ( 0
  uint32_t palette[16] = {};
};
