// The start-up floor: a trivial dynamically linked C++ program that prints
// a line, the peer of every tool in the start-up benchmark.
#include <iostream>

int main() {
  std::cout << "hello" << std::endl;
  return 0;
}
