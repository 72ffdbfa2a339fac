/*
 * Reads whole files for tests, throwing std::runtime_error when a file cannot be opened.
 */
#include "orvl/testing/fixtures.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvl::testing {

std::string read_text(const std::filesystem::path& path) {
  // Binary mode, so line ends come back exactly as stored.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  // Going through read_text gives the same throw on an unreadable file.
  const std::string text = read_text(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace orvl::testing
