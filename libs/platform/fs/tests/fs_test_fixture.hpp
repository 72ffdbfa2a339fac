#pragma once
// The folder and readers the file library's tests share on both systems.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "orvl/testing/temp_dir.hpp"

namespace orvl::platform::testing {

class FsTest : public ::testing::Test {
 protected:
  static std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Only the named files are in the folder: no temporary file was left behind.
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }
  const orvl::testing::TempDir temp_{"orvl-fs"};
  const std::filesystem::path dir_ = temp_.path();
};

}  // namespace orvl::platform::testing
