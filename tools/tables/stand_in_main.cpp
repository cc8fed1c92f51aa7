// Writes the stand-in template tables as C++ source in their stored form:
//   corv_stand_in_tables <output.inc> [seed]
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/tables/stand_in.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: corv_stand_in_tables <output.inc> [seed]\n";
    return 2;
  }
  try {
    const std::uint64_t seed = argc == 3 ? std::stoull(argv[2]) : corv::tables::kStandInSeed;
    const std::string source = corv::tables::render_table_source(corv::tables::stand_in_documents(seed), seed);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) {
      std::cerr << "cannot write " << argv[1] << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
