// Builds one template from a capture of the game, or packs a table document
// into its stored form:
//   corv_table_builder feature --image FILE --box L,T,W,H --class white|owner_label
//       --on N --off N --offset X,Y --panel-width N
//       [--ok-offset X,Y] [--field-offset X,Y] [--height-range MIN,MAX]
//   corv_table_builder pack FILE.json
// The feature is printed as one JSON object; pack prints the base64 text.
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "recognition/tables.h"
#include "tools/tables/builder.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int> numbers(const std::string& text, std::size_t count) {
  std::vector<int> out;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) out.push_back(std::stoi(part));
  if (out.size() != count) throw std::runtime_error("expected " + std::to_string(count) + " numbers: " + text);
  return out;
}

int usage() {
  std::cerr << "usage: corv_table_builder feature --image FILE --box L,T,W,H --class white|owner_label "
               "--on N --off N --offset X,Y --panel-width N [--ok-offset X,Y] [--field-offset X,Y] "
               "[--height-range MIN,MAX]\n"
               "       corv_table_builder pack FILE.json\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corv;
  if (argc < 2) return usage();
  try {
    const std::string mode = argv[1];
    if (mode == "pack" && argc == 3) {
      std::cout << recognition::encode_stored_table(nlohmann::ordered_json::parse(read_file(argv[2]))) << "\n";
      return 0;
    }
    if (mode != "feature" || argc % 2 != 0) return usage();
    std::map<std::string, std::string> opt;
    for (int i = 2; i + 1 < argc; i += 2) opt[argv[i]] = argv[i + 1];
    for (const char* need : {"--image", "--box", "--class", "--on", "--off", "--offset", "--panel-width"}) {
      if (!opt.count(need)) return usage();
    }
    tables::BuildRequest r;
    const auto box = numbers(opt["--box"], 4);
    r.box = {box[0], box[1], box[2], box[3]};
    if (opt["--class"] == "white") {
      r.text_class = recognition::white_pixel;
    } else if (opt["--class"] == "owner_label") {
      r.text_class = recognition::owner_label_pixel;
    } else {
      return usage();
    }
    r.on_count = std::stoi(opt["--on"]);
    r.off_count = std::stoi(opt["--off"]);
    const auto offset = numbers(opt["--offset"], 2);
    r.offset = {offset[0], offset[1]};
    r.panel_width = std::stoi(opt["--panel-width"]);
    if (opt.count("--ok-offset")) {
      const auto v = numbers(opt["--ok-offset"], 2);
      r.ok_offset = recognition::Point{v[0], v[1]};
    }
    if (opt.count("--field-offset")) {
      const auto v = numbers(opt["--field-offset"], 2);
      r.field_offset = recognition::Point{v[0], v[1]};
    }
    if (opt.count("--height-range")) {
      const auto v = numbers(opt["--height-range"], 2);
      r.height_range = std::make_pair(v[0], v[1]);
    }
    const auto image = tables::read_image(read_file(opt["--image"]));
    std::cout << recognition::feature_to_json(tables::build_feature(image, r)).dump() << "\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
