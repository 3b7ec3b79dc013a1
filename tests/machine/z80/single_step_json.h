// A small reader for the per-opcode Z80 vectors: an array of tests
// {name, initial, final, ports, cycle_count}. It reads only this layout, fast
// enough for the whole collection under the sanitizers and Wine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace z80test {

// One side of a vector. 16-bit register pairs and 8-bit registers are kept apart, and ram lists
// (address, value) pairs to set or check.
struct CpuState {
  uint16_t pc = 0, sp = 0, ix = 0, iy = 0, af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;
  uint8_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, h = 0, l = 0, i = 0, r = 0;
  uint8_t im = 0, iff1 = 0, iff2 = 0;
  std::vector<std::pair<uint16_t, uint8_t>> ram;
};

struct PortAccess {
  uint16_t port;
  uint8_t value;
  // Any other string is kept by its first character. An empty string becomes '?'.
  char dir;  // 'r' or 'w'
};

struct Vector {
  std::string name;
  CpuState initial, final;
  std::vector<PortAccess> ports;
  int cycles = 0;
};

// A recursive-descent reader over a character range that it does not own. Names read out of the
// input are views into that range until they are copied. After any failure the position is moved
// to the end, so every later read fails too.
class Reader {
 public:
  Reader(const char* p, size_t n) : p_(p), end_(p + n) {}

  // Vectors are appended as they are read, so those read before a failure stay in out. "[]"
  // succeeds and adds nothing.
  bool ReadAll(std::vector<Vector>* out) {
    if (!Expect('[')) return false;
    if (Peek(']')) return Expect(']');
    do {
      Vector v;
      if (!ReadVector(&v)) return false;
      out->push_back(std::move(v));
    } while (Accept(','));
    return Expect(']');
  }

 private:
  void Ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  // Skips whitespace first, so every token may be preceded by blanks.
  bool Peek(char ch) {
    Ws();
    return p_ < end_ && *p_ == ch;
  }
  bool Accept(char ch) {
    if (!Peek(ch)) return false;
    ++p_;
    return true;
  }
  // Accept is optional, while Expect makes a missing character fail the whole read.
  bool Expect(char ch) { return Accept(ch) || Fail(); }
  bool Fail() {
    ok_ = false;
    // Moving to the end makes every later Peek false, so nested callers unwind without reading
    // further.
    p_ = end_;
    return false;
  }
  // The result is the text between the quotes, with escapes left undecoded. A backslash skips the
  // next character, so \" does not end the string.
  bool String(std::string_view* s) {
    if (!Expect('"')) return false;
    const char* start = p_;
    while (p_ < end_ && *p_ != '"') {
      if (*p_ == '\\') ++p_;
      ++p_;
    }
    // Reaching the end without a closing quote fails.
    if (p_ >= end_) return Fail();
    *s = std::string_view(start, size_t(p_ - start));
    ++p_;
    return true;
  }
  // Reads only an optional minus and decimal digits, stopping at the first non-digit.
  bool Number(int64_t* v) {
    Ws();
    bool neg = Accept('-');
    if (p_ >= end_ || *p_ < '0' || *p_ > '9') return Fail();
    int64_t n = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') n = n * 10 + (*p_++ - '0');
    *v = neg ? -n : n;
    return true;
  }
  // Passes over any value: a string, a nested array or object (recursively), or a bare scalar.
  bool Skip() {
    Ws();
    if (p_ >= end_) return Fail();
    if (*p_ == '"') {
      std::string_view s;
      return String(&s);
    }
    if (*p_ == '[' || *p_ == '{') {
      char close = *p_ == '[' ? ']' : '}';
      bool object = *p_ == '{';
      ++p_;
      if (Accept(close)) return true;
      do {
        if (object) {
          std::string_view k;
          if (!String(&k) || !Expect(':')) return false;
        }
        if (!Skip()) return false;
      } while (Accept(','));
      return Expect(close);
    }
    while (p_ < end_ && *p_ != ',' && *p_ != ']' && *p_ != '}') ++p_;
    return true;
  }
  // Calls field for each key, with the position just after ':'. field must consume that key's
  // value, or the following Accept(',') or Expect('}') fails.
  template <typename F>
  bool Object(F&& field) {
    if (!Expect('{')) return false;
    if (Accept('}')) return true;
    do {
      std::string_view key;
      if (!String(&key) || !Expect(':') || !field(key)) return false;
    } while (Accept(','));
    return Expect('}');
  }
  // Calls item once for each element between the brackets. item reads that element.
  template <typename F>
  bool Array(F&& item) {
    if (!Expect('[')) return false;
    if (Accept(']')) return true;
    do {
      if (!item()) return false;
    } while (Accept(','));
    return Expect(']');
  }

  bool ReadState(CpuState* s) {
    return Object([&](std::string_view k) {
      if (k == "ram") {
        return Array([&] {
          int64_t addr, value;
          // Each ram entry is [address, value], with the two numbers cut to 16 and 8 bits.
          if (!Expect('[') || !Number(&addr) || !Expect(',') || !Number(&value) || !Expect(']'))
            return false;
          s->ram.push_back({uint16_t(addr), uint8_t(value)});
          return true;
        });
      }
      struct Field {
        std::string_view name;
        void* at;
        bool wide;
      };
      // wide selects whether the number is stored through a 16-bit pointer or an 8-bit pointer.
      const Field fields[] = {
          {"pc", &s->pc, true},   {"sp", &s->sp, true},     {"ix", &s->ix, true},
          {"iy", &s->iy, true},   {"af_", &s->af2, true},   {"bc_", &s->bc2, true},
          {"de_", &s->de2, true}, {"hl_", &s->hl2, true},   {"a", &s->a, false},
          {"b", &s->b, false},    {"c", &s->c, false},      {"d", &s->d, false},
          {"e", &s->e, false},    {"f", &s->f, false},      {"h", &s->h, false},
          {"l", &s->l, false},    {"i", &s->i, false},      {"r", &s->r, false},
          {"im", &s->im, false},  {"iff1", &s->iff1, false}, {"iff2", &s->iff2, false}};
      for (const Field& f : fields) {
        // Keys match exactly and with case, so "af_" fills af2.
        if (f.name != k) continue;
        int64_t v;
        if (!Number(&v)) return false;
        if (f.wide)
          *static_cast<uint16_t*>(f.at) = uint16_t(v);
        else
          *static_cast<uint8_t*>(f.at) = uint8_t(v);
        return true;
      }
      return Skip();  // wz, q, p, ei: latches the processor here does not have
    });
  }

  bool ReadVector(Vector* v) {
    // Keys may come in any order, and unknown keys are skipped as whole values.
    return Object([&](std::string_view k) {
      if (k == "name") {
        std::string_view s;
        if (!String(&s)) return false;
        v->name.assign(s);
        return true;
      }
      if (k == "initial") return ReadState(&v->initial);
      if (k == "final") return ReadState(&v->final);
      if (k == "cycle_count") {
        int64_t n;
        if (!Number(&n)) return false;
        // The 64-bit number is stored as an int.
        v->cycles = int(n);
        return true;
      }
      if (k == "ports") {
        return Array([&] {
          int64_t port, value;
          std::string_view dir;
          // Each port entry is [port, value, "r" or "w"].
          if (!Expect('[') || !Number(&port) || !Expect(',') || !Number(&value) || !Expect(',') ||
              !String(&dir) || !Expect(']'))
            return false;
          v->ports.push_back({uint16_t(port), uint8_t(value), dir.empty() ? '?' : dir[0]});
          return true;
        });
      }
      return Skip();
    });
  }

  const char* p_;
  const char* end_;
  bool ok_ = true;
};

}  // namespace z80test
