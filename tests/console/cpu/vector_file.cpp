/*
 * Parses the text of one vector file into Vector records in a single forward pass over a character
 * range, with no separate tokenizer. ParseVectors drives Parser::File, which descends through
 * Test, State and Ram; each level reads keys with String and values with Number or a nested level.
 * The first failure records a message with its offset and moves the cursor to the end. After that
 * every Accept returns false, so each loop stops and ParseVectors reports only that first error.
 */
#include "vector_file.h"

#include <cstring>

namespace cputest {
namespace {

class Parser {
 public:
  Parser(const char* text, size_t length) : p_(text), end_(text + length) {}

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

  // Only the first message is kept; jumping p_ to end_ makes every later Accept fail, so each
  // do-while loop ends without extra checks.
  void Fail(const char* what) {
    if (error_.empty()) error_ = std::string(what) + " at offset " + std::to_string(offset());
    p_ = end_;
  }
  // Measured from start_, which File sets before any parsing.
  size_t offset() const { return size_t(p_ - start_); }

  void SkipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool Accept(char c) {
    SkipSpace();
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (Accept(c)) return;
    char what[] = "expected 'x'";
    // Index 10 is the x between the quotes, so Expect('{') reports "expected '{'".
    what[10] = c;
    Fail(what);
  }
  std::string String() {
    Expect('"');
    std::string s;
    while (p_ < end_ && *p_ != '"') {
      if (*p_ == '\\') {
        if (++p_ >= end_) break;
      }
      s += *p_++;
    }
    if (p_ >= end_) {
      Fail("unterminated string");
      return s;
    }
    ++p_;
    return s;
  }
  // Non-negative integers only: every number in these files is one.
  uint32_t Number() {
    SkipSpace();
    if (p_ >= end_ || *p_ < '0' || *p_ > '9') {
      Fail("expected a number");
      return 0;
    }
    // Accumulating in 64 bits lets each digit be checked against the 32-bit limit before it could
    // overflow; 4294967296 fails on its last digit.
    uint64_t v = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
      v = v * 10 + uint64_t(*p_++ - '0');
      if (v > 0xFFFFFFFFu) {
        Fail("number out of range");
        return 0;
      }
    }
    return uint32_t(v);
  }

  void Ram(std::vector<std::pair<uint32_t, uint8_t>>& ram) {
    Expect('[');
    if (Accept(']')) return;
    do {
      Expect('[');
      uint32_t address = Number();
      Expect(',');
      uint32_t value = Number();
      Expect(']');
      // Addresses must fit the 24-bit space and values a byte, matching the masks FlatBus applies.
      if (value > 0xFF || address > 0xFFFFFF) Fail("ram entry out of range");
      ram.emplace_back(address, uint8_t(value));
    } while (!Failed() && Accept(','));
    Expect(']');
  }

  void State(VectorState& s) {
    Expect('{');
    do {
      std::string key = String();
      Expect(':');
      if (key == "ram") {
        Ram(s.ram);
        // Inside a do-while, continue jumps to the loop condition, so a comma after the ram array
        // is still consumed.
        continue;
      }
      uint32_t v = Number();
      if (key == "pc") s.pc = v;
      else if (key == "s") s.s = v;
      else if (key == "p") s.p = v;
      else if (key == "a") s.a = v;
      else if (key == "x") s.x = v;
      else if (key == "y") s.y = v;
      else if (key == "dbr") s.dbr = v;
      else if (key == "d") s.d = v;
      else if (key == "pbr") s.pbr = v;
      else if (key == "e") s.e = v;
      else Fail("unknown register");
    } while (!Failed() && Accept(','));
    Expect('}');
  }

  void Test(Vector& t) {
    Expect('{');
    do {
      std::string key = String();
      Expect(':');
      if (key == "name") t.name = String();
      else if (key == "initial") State(t.initial);
      else if (key == "final") State(t.final);
      else if (key == "cycle_count") t.cycles = int(Number());
      else Fail("unknown key");
    } while (!Failed() && Accept(','));
    Expect('}');
  }

  void File(std::vector<Vector>& out) {
    // Set here so error offsets count from the start of the text.
    start_ = p_;
    Expect('[');
    if (Accept(']')) return;
    do {
      out.emplace_back();
      Test(out.back());
    } while (!Failed() && Accept(','));
    Expect(']');
    SkipSpace();
    if (!Failed() && p_ != end_) Fail("trailing text");
  }

 private:
  const char* p_;
  const char* end_;
  const char* start_ = nullptr;
  std::string error_;
};

}  // namespace

bool ParseVectors(const char* text, size_t length, std::vector<Vector>& out, std::string& error) {
  Parser parser(text, length);
  parser.File(out);
  if (parser.Failed()) {
    error = parser.Error();
    return false;
  }
  return true;
}

}  // namespace cputest
