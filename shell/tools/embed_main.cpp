// zaqpop-embed: writes the C++ source of the compiled-in resource table.
//   zaqpop-embed <site root> <icons folder> <output .cpp> [<output .ico>]
// The icons folder may be missing; the program then has no window icon. The source file is
// rewritten only when its text changes, so an unchanged site costs no recompilation.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "resources/pack.h"

namespace {

bool write_if_changed(const std::string& path, const std::string& text) {
  {
    std::ifstream old(path, std::ios::binary);
    if (old) {
      std::string current((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
      if (current == text) return true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: zaqpop-embed <site root> <icons folder> <output.cpp> [<output.ico>]\n";
    return 2;
  }
  auto pack = zaqpop::pack::pack_site(argv[1]);
  if (!pack) {
    std::cerr << "zaqpop-embed: " << pack.error() << "\n";
    return 1;
  }
  auto icons = zaqpop::pack::find_icons(argv[2]);
  if (!write_if_changed(argv[3], zaqpop::pack::table_source(*pack, icons))) {
    std::cerr << "zaqpop-embed: cannot write " << argv[3] << "\n";
    return 1;
  }
  if (argc == 5 && !icons.empty() && !write_if_changed(argv[4], zaqpop::pack::ico_file(icons))) {
    std::cerr << "zaqpop-embed: cannot write " << argv[4] << "\n";
    return 1;
  }
  std::size_t stored = 0;
  for (const auto& blob : pack->blobs) stored += blob.compressed.size();
  std::cout << "resource table: " << pack->entries.size() << " keys, " << pack->blobs.size()
            << " stored values, " << stored << " bytes compressed, " << icons.size() << " icons\n";
  return 0;
}
