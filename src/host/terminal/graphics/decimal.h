// Numbers in the terminals' control strings.
#pragma once
#include <cstdint>
#include <string>

// Appends the decimal digits of number.
void append_decimal(uint32_t number, std::string& out);
