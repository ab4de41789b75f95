/*
 * Takes the digits lowest first, then appends them reversed; ten hold the largest uint32_t, and 0
 * gives "0".
 */
#include "host/terminal/graphics/decimal.h"

void append_decimal(uint32_t number, std::string& out) {
  char digits[10];
  int32_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0) out += digits[--count];
}
