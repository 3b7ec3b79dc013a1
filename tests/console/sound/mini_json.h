// A small JSON reader for the per-opcode vectors: numbers, strings, arrays
// and objects, enough for their shape and much faster than a general library.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace minijson {

// One parsed node, tagged by kind; only the member for that kind is filled. true and false become
// numbers 1 and 0, and null stays kNull.
struct Value {
  enum Kind { kNull, kNumber, kString, kArray, kObject } kind = kNull;
  int64_t number = 0;
  std::string text;
  std::vector<Value> items;                           // array elements
  std::vector<std::pair<std::string, Value>> fields;  // object members

  // Linear scan in input order, so with duplicate keys the first one wins. Non-objects have no
  // fields and always give nullptr.
  const Value* Find(std::string_view key) const {
    for (const auto& f : fields)
      if (f.first == key) return &f.second;
    return nullptr;
  }
  // A missing key or a non-number value both give the fallback, e.g. "pc":"x" yields -1.
  int64_t Int(std::string_view key, int64_t fallback = -1) const {
    const Value* v = Find(key);
    return v && v->kind == kNumber ? v->number : fallback;
  }
};

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}
  // Succeeds only if one value plus trailing whitespace covers the whole input: "1 2" fails
  // because pos_ stops before the 2. pos_ is never reset, so each Parser parses once.
  bool Parse(Value& out) {
    ok_ = true;
    ParseValue(out, 0);
    Skip();
    return ok_ && pos_ == s_.size();
  }

 private:
  void Skip() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
      ++pos_;
  }
  bool Eat(char c) {
    Skip();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void ParseString(std::string& out) {
    if (!Eat('"')) { ok_ = false; return; }
    while (pos_ < s_.size() && s_[pos_] != '"') {
      if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) ++pos_;
      out.push_back(s_[pos_++]);
    }
    if (pos_ >= s_.size()) { ok_ = false; return; }
    ++pos_;
  }
  void ParseValue(Value& v, int depth) {
    Skip();
    // Values more than 32 levels below the root fail, which bounds the recursion.
    if (!ok_ || pos_ >= s_.size() || depth > 32) { ok_ = false; return; }
    const char c = s_[pos_];
    if (c == '{') {
      ++pos_;
      v.kind = Value::kObject;
      if (Eat('}')) return;
      do {
        std::string key;
        ParseString(key);
        if (!ok_ || !Eat(':')) { ok_ = false; return; }
        // The member is appended first so the child is parsed in place.
        v.fields.emplace_back(std::move(key), Value{});
        ParseValue(v.fields.back().second, depth + 1);
      } while (ok_ && Eat(','));
      if (!Eat('}')) ok_ = false;
    } else if (c == '[') {
      ++pos_;
      v.kind = Value::kArray;
      if (Eat(']')) return;
      do {
        v.items.emplace_back();
        ParseValue(v.items.back(), depth + 1);
      } while (ok_ && Eat(','));
      if (!Eat(']')) ok_ = false;
    } else if (c == '"') {
      v.kind = Value::kString;
      ParseString(v.text);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      v.kind = Value::kNumber;
      bool negative = c == '-';
      if (negative) ++pos_;
      int64_t n = 0;
      bool any = false;
      // Integers only: in "1.5" the scan stops at '.', and the caller's Eat or Parse then fails.
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
        n = n * 10 + (s_[pos_++] - '0');
        any = true;
      }
      // A lone '-' has no digits and fails.
      if (!any) ok_ = false;
      v.number = negative ? -n : n;
    } else if (s_.substr(pos_, 4) == "null") {
      pos_ += 4;
    } else if (s_.substr(pos_, 4) == "true") {
      pos_ += 4;
      v.kind = Value::kNumber;
      v.number = 1;
    } else if (s_.substr(pos_, 5) == "false") {
      pos_ += 5;
      v.kind = Value::kNumber;
    } else {
      ok_ = false;
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace minijson
