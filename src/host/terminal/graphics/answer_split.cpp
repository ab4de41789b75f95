/*
 * Parts a terminal's answers from typed keys, one byte at a time. held_ keeps an unfinished
 * candidate between calls of take, so an answer that arrives in two reads is still recognised. A
 * lone escape key looks like such a beginning, and the caller has to call release to get it out.
 */
#include "host/terminal/graphics/answer_split.h"

namespace {

constexpr size_t longest_answer = 64;

enum class Shape { start, answer, other };

Shape shape_of(const std::string& s) {
  if (s.size() >= 2 && s[1] != '[') return Shape::other;
  if (s.size() >= 3 && s[2] != '?') return Shape::other;
  for (size_t i = 3; i < s.size(); ++i) {
    const char c = s[i];
    // At least one digit or semicolon must come before the c: ESC [ ? 6 2 c is an answer, ESC [ ?
    // c is not.
    if (c == 'c' && i + 1 == s.size() && i > 3) return Shape::answer;
    if (!(c >= '0' && c <= '9') && c != ';') return Shape::other;
  }
  return s.size() > longest_answer ? Shape::other : Shape::start;
}

}  // namespace

int32_t AnswerSplit::take(const char* bytes, size_t length, std::string& keys) {
  int32_t answers = 0;
  std::string pending(bytes, length);
  size_t at = 0;
  while (at < pending.size()) {
    const char c = pending[at++];
    if (held_.empty()) {
      if (c == '\x1b') {
        held_ = c;
      } else {
        keys += c;
      }
      continue;
    }
    held_ += c;
    switch (shape_of(held_)) {
      case Shape::start:
        break;
      case Shape::answer:
        ++answers;
        held_.clear();
        break;
      case Shape::other:
        // The escape was a key; what followed it is read again.
        keys += held_[0];
        // For ESC [ A, the escape goes to keys and "[A" takes the place of the bytes already read.
        // Reading it again matters when the byte that broke the candidate is an escape that starts
        // an answer.
        pending.replace(0, at, held_, 1, std::string::npos);
        at = 0;
        held_.clear();
        break;
    }
  }
  return answers;
}

void AnswerSplit::release(std::string& keys) {
  keys += held_;
  held_.clear();
}
