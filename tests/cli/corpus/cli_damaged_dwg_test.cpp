// The program on a drawing with a damaged object: the PDF is written, the
// left-out object is reported as a warning on standard error, exit status 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "batch/batch_test_support.h"
#include "dwg/damaged_object_util.h"

namespace fs = std::filesystem;

namespace plotwright {
namespace {

// Breaks one entity of a corpus drawing in memory, saves the result in a scratch folder and has a
// shell run the program on it, with the error stream sent to a file that is then searched for the
// warning.
TEST(CliDamagedDwg, WarnsOnStandardErrorAndExitsWithZero) {
  const fs::path source = fs::path(PLOTWRIGHT_CORPUS_DIR) / "dwg/AC1015/example_2000.dwg";
  if (!fs::exists(source)) GTEST_SKIP() << "corpus file " << source << " is missing";
  const std::vector<std::uint8_t> file = testing_dwg::ReadBytes(source);
  const std::vector<std::uint64_t> model = testing_dwg::ModelSpaceHandles(file);
  ASSERT_FALSE(model.empty());
  // Just one handle, from the middle of the model space, is passed, which is why the warning below
  // must count 1 object.
  const std::vector<std::uint8_t> damaged =
      testing_dwg::WithDamagedObjects(file, {model[model.size() / 2]});
  // The damage overwrites bytes in place, so the size stays the same; WithDamagedObjects returns
  // an empty vector when it can't place the damage.
  ASSERT_EQ(damaged.size(), file.size());

  testing::ScratchDir dir;
  const fs::path input = dir / "damaged.dwg";
  {
    // The enclosing block closes the stream, so that the bytes are written out before the program
    // opens the file.
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(damaged.data()),
              static_cast<std::streamsize>(damaged.size()));
  }
  fs::create_directory(dir / "out");
  const fs::path errors = dir / "stderr.txt";
  const std::string command = std::string("'") + PLOTWRIGHT_CLI_PATH + "' -o '" +
                              (dir / "out").string() + "' '" + input.string() + "' 2>'" +
                              errors.string() + "' >/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string text = testing::ReadText(errors);
  EXPECT_NE(text.find(input.string() +
                      ": warning: 1 object could not be read and was left out; its handle is $"),
            std::string::npos)
      << text;
  EXPECT_TRUE(fs::exists(dir / "out" / "damaged.pdf"));
}

}  // namespace
}  // namespace plotwright
