// The yardstick of the start-up budget: a C++ program that loads the shared
// C++ library, as the program does, and does nothing else but say that
// there is no setup file and end with its status. Built with the program's
// compiler and flags.
#include <iostream>

int main() {
  std::cout << "Sorry, cannot find setup file.\n";
  return 53;
}
