// The key tables, written as "virtual key/kind" lists per matrix cell and
// turned into arrays at compile time. Table B is table A with the cells a
// PC-98-type keyboard needs replaced.
#include "frontend/portable/key_tables.h"

namespace frontend {
namespace {

// Only uppercase hex digits are accepted. A lowercase digit gives -1, which makes ParseCell throw.
constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// "60/0 2D/2" -> {{0x60, 0}, {0x2D, 2}}; a malformed cell stops the build.
constexpr KeyCell ParseCell(const char* text) {
  // Every pair takes exactly four characters, "HH/K", and spaces between pairs are skipped. Unused
  // pairs stay {0, 0}, which ReadRow treats as the end of the list.
  KeyCell cell;
  int n = 0;
  const char* p = text;
  while (*p) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    int hi = HexDigit(p[0]), lo = HexDigit(p[1]), kind = p[3] - '0';
    // The kind must be a single digit from 0 to 9. A ninth pair (kPairsPerKey is 8) also throws. A
    // throw during constant evaluation is not a constant expression, so the build stops.
    if (hi < 0 || lo < 0 || p[2] != '/' || kind < 0 || kind > 9 || n == kPairsPerKey) throw "bad key cell";
    cell.pairs[n++] = {uint8_t(hi << 4 | lo), uint8_t(kind)};
    p += 4;
  }
  return cell;
}

using CellText = const char*;

// Columns are bits 0-7 of the row; "" has no key.
constexpr CellText kTextA[kMatrixRows][8] = {
    {"60/0 2D/2", "61/0 23/2", "62/0 28/2 28/4", "63/0 22/2", "64/0 25/2 25/4", "65/0 0C/2",
     "66/0 27/2 27/4", "67/0 24/2"},
    {"68/0 26/2 26/4", "69/0 21/2", "6A/0", "6B/0", "", "6C/0 2E/2", "6E/0", "0D/0"},
    {"C0/0", "41/0", "42/0", "43/0", "44/0", "45/0", "46/0", "47/0"},
    {"48/0", "49/0", "4A/0", "4B/0", "4C/0", "4D/0", "4E/0", "4F/0"},
    {"50/0", "51/0", "52/0", "53/0", "54/0", "55/0", "56/0", "57/0"},
    {"58/0", "59/0", "5A/0", "DB/0", "DC/0", "DD/0", "DE/0", "BD/0"},
    {"30/0", "31/0", "32/0", "33/0", "34/0", "35/0", "36/0", "37/0"},
    {"38/0", "39/0", "BA/0", "BB/0", "BC/0", "BE/0", "BF/0", "E2/0"},
    {"24/3", "26/7 28/9", "27/7 25/9", "08/0 2D/3 2E/3", "12/0", "91/1 15/1",
     "10/0 75/0 76/0 77/0 78/0 79/0 2D/3 01/8", "11/0"},
    {"7A/0 13/0", "70/0 75/0", "71/0 76/0", "72/0 77/0", "73/0 78/0", "74/0 79/0",
     "20/0 1C/0 1D/0", "1B/0"},
    {"09/0", "28/7", "25/7", "23/3 2F/0", "7B/0", "6D/0", "6F/0", "14/1"},
    {"22/3", "21/3", "", "", "", "", "", ""},
    {"75/0", "76/0", "77/0", "78/0", "79/0", "08/0", "2D/3", "2E/3"},
    {"1C/0", "1D/0 1E/0", "", "F4/0", "", "", "", ""},
    {"0D/2", "0D/3", "A0/0", "A1/0", "", "", "", ""},
    {"", "", "", "", "", "", "", ""},
};

// One replacement cell for table B, addressed by row and bit.
struct CellPatch {
  int row, bit;
  CellText text;
};

// Each patch replaces the whole cell with its own list rather than adding pairs to table A's list.
// Cells with no patch keep table A's pairs.
constexpr CellPatch kPatchesB[] = {
    {0x0, 0, "60/0"}, {0x0, 1, "61/0"}, {0x0, 2, "62/0 28/4"}, {0x0, 3, "63/0"},
    {0x0, 4, "64/0 25/4"}, {0x0, 5, "65/0"}, {0x0, 6, "66/0 27/4"}, {0x0, 7, "67/0"},
    {0x1, 0, "68/0 26/4"}, {0x1, 1, "69/0"}, {0x1, 4, "92/0"}, {0x1, 5, "6C/0"},
    {0x7, 7, "DF/0"},
    {0x8, 0, "24/0"}, {0x8, 1, "26/6"}, {0x8, 2, "27/6"}, {0x8, 3, "08/0"}, {0x8, 5, "15/1"},
    {0x8, 6, "10/0 75/0 76/0 77/0 78/0 79/0"},
    {0x9, 0, "13/0 7A/0 7E/0"}, {0x9, 6, "20/0 1D/0 19/0"},
    {0xA, 1, "28/6"}, {0xA, 2, "25/6"}, {0xA, 3, "23/0"}, {0xA, 4, "7D/0 7B/0"},
    {0xB, 0, "22/0"}, {0xB, 1, "21/0"},
    {0xC, 0, "70/0"}, {0xC, 1, "71/0"}, {0xC, 2, "72/0"}, {0xC, 3, "73/0"}, {0xC, 4, "74/0"},
    {0xC, 6, "2D/0"}, {0xC, 7, "2E/0"},
    {0xD, 0, "75/0"}, {0xD, 1, "76/0"}, {0xD, 2, "77/0"}, {0xD, 3, "78/0"}, {0xD, 4, "79/0"},
    {0xD, 5, "1D/0"}, {0xD, 6, "19/0"}, {0xD, 7, "20/0"},
    {0xE, 0, "0D/0"}, {0xE, 1, "0D/0"},
};

constexpr KeyTable BuildA() {
  KeyTable table{};
  for (int row = 0; row < kMatrixRows; ++row)
    for (int bit = 0; bit < 8; ++bit) table[row][bit] = ParseCell(kTextA[row][bit]);
  return table;
}

constexpr KeyTable BuildB() {
  // Table B is built by copying table A and then applying every patch in the order listed.
  KeyTable table = BuildA();
  for (const CellPatch& patch : kPatchesB) table[patch.row][patch.bit] = ParseCell(patch.text);
  return table;
}

// Evaluated by the compiler, so a malformed cell fails the build.
constexpr KeyTable kBuiltA = BuildA();
// Both tables are finished here at compile time.
constexpr KeyTable kBuiltB = BuildB();

}  // namespace

// The exported tables are copies of constant expressions, so they are filled by constant
// initialization and are ready before any dynamic initializer could read them.
const KeyTable kKeyTableA = kBuiltA;
const KeyTable kKeyTableB = kBuiltB;

}  // namespace frontend
