// Input from a terminal that is asked, after each picture, for its primary
// attributes: the answers (ESC [ ? digits and semicolons c, which no key
// sends) are counted and taken out, everything else is keys, in order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The query the answers answer: the primary attributes.
constexpr const char* answer_query = "\x1b[c";

class AnswerSplit {
 public:
  // Appends the keys among the bytes to keys and returns the answers they
  // completed; the start of what may yet be an answer is held back.
  int32_t take(const char* bytes, size_t length, std::string& keys);
  // What is held back, as keys: nothing more came, so it was typed.
  void release(std::string& keys);
  bool holding() const { return !held_.empty(); }

 private:
  std::string held_;
};
