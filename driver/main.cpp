#include <iostream>

#include "driver/program.h"

int main() {
  std::ios::sync_with_stdio(false);
  return lcfit::runProgram(std::cin, std::cout, std::cerr);
}
