#include <iostream>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/program.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const auto status = lcfit::answerCommandLine(arguments, std::cout, std::cerr)) {
    std::cout.flush();
    return *status;
  }
  std::ios::sync_with_stdio(false);
  return lcfit::runProgram(std::cin, std::cout, std::cerr);
}
