// zaqpop-embed: writes the C++ source of the compiled-in resource table.
//   zaqpop-embed <site root> <icons folder> <output .cpp> [<output .ico>]
//   zaqpop-embed --check <site root> <table .cpp>
// Every window icon size must be in the icons folder; a missing one fails the build. The source
// file is rewritten only when its text changes, so an unchanged site costs no recompilation.
// --check reads a written table back and fails unless its keys are exactly the site's files.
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

int check(const char* root, const char* table) {
  std::ifstream in(table, std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    std::cerr << "zaqpop-embed: cannot read " << table << "\n";
    return 1;
  }
  auto keys = zaqpop::pack::table_keys(source);
  zaqpop::Status matches = keys ? zaqpop::pack::check_table_keys(*keys, root)
                                : zaqpop::Status(zaqpop::Error{keys.error()});
  if (!matches) {
    std::cerr << "zaqpop-embed: " << table << ": " << matches.error() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--check") return check(argv[2], argv[3]);
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: zaqpop-embed <site root> <icons folder> <output.cpp> [<output.ico>]\n"
                 "       zaqpop-embed --check <site root> <table.cpp>\n";
    return 2;
  }
  auto pack = zaqpop::pack::pack_site(argv[1]);
  if (!pack) {
    std::cerr << "zaqpop-embed: " << pack.error() << "\n";
    return 1;
  }
  auto loaded = zaqpop::pack::load_icons(argv[2]);
  if (!loaded) {
    std::cerr << "zaqpop-embed: " << loaded.error() << "\n";
    return 1;
  }
  const auto& icons = *loaded;
  if (!write_if_changed(argv[3], zaqpop::pack::table_source(*pack, icons))) {
    std::cerr << "zaqpop-embed: cannot write " << argv[3] << "\n";
    return 1;
  }
  if (argc == 5 && !write_if_changed(argv[4], zaqpop::pack::ico_file(icons))) {
    std::cerr << "zaqpop-embed: cannot write " << argv[4] << "\n";
    return 1;
  }
  std::size_t stored = 0;
  for (const auto& blob : pack->blobs) stored += blob.compressed.size();
  std::cout << "resource table: " << pack->entries.size() << " keys, " << pack->blobs.size()
            << " stored values, " << stored << " bytes compressed, " << icons.size() << " icons\n";
  return 0;
}
