// The demo's picture generator and contact sheet as run from a shell: --help, --version,
// options they do not know and arguments missing, each told in one line, and a real run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const int kWaitLimitMs = 60000;

// A build path as this program sees it: Linux paths are on drive Z: under Wine.
std::string BuildPath(const char *path) {
#if defined(_WIN32)
  if (path[0] == '/') {
    return std::string("Z:") + path;
  }
#endif
  return path;
}

struct ToolCase {
  const char *name;
  const char *program;
  Lines arguments;  // "@" stands for the test's folder
  int exitCode;
  const char *output;  // a part of the program's standard output and error
  const char *made;    // a file the run makes in the test's folder; nullptr for none
};

class ToolCommandLineTest : public ::testing::Test {
protected:
  // Runs a case's program in the test's folder; its exit status and what it printed.
  int Run(const ToolCase &c, std::string &output) {
    Lines arguments;
    for (const std::string &argument : c.arguments) {
      arguments.push_back(argument == "@" ? folder.Path().u8string() : argument);
    }
    ChildProcess child;
    const std::string outputFile = (folder.Path() / "output.txt").u8string();
    if (!child.Start(BuildPath(c.program), arguments, {folder.Path().u8string(), outputFile})) {
      ADD_FAILURE() << "cannot start " << c.program << " (error " << child.StartError() << ")";
      return -1;
    }
    const int code = child.Wait(kWaitLimitMs);
    std::ifstream file(outputFile, std::ios::binary);
    output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Windows writes text with CRLF line ends.
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    return code;
  }

  // The files of the test's folder besides the output file.
  Lines Files() const {
    Lines names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder.Path())) {
      if (entry.path().filename() != "output.txt") {
        names.push_back(entry.path().filename().u8string());
      }
    }
    return names;
  }

  TempFolder folder{"tool-command-line"};
};

TEST_F(ToolCommandLineTest, EachToolTellsWhatItWasAskedForInOneLine) {
  const char *assets = KUDOVANE_DEMO_ASSETS;
  const char *sheet = KUDOVANE_CONTACT_SHEET;
  const ToolCase cases[] = {
      {"assets help", assets, {"--help"}, 0, "Usage: kudovane-demo-assets FOLDER", nullptr},
      {"assets version", assets, {"--version"}, 0, "kudovane-demo-assets " KUDOVANE_VERSION "\n", nullptr},
      {"assets help before a folder", assets, {"@", "--help"}, 0, "--version", nullptr},
      {"assets unknown option",
       assets,
       {"--bogus", "@"},
       2,
       "kudovane-demo-assets: unknown option '--bogus' (see --help)\n",
       nullptr},
      {"assets no folder",
       assets,
       {},
       2,
       "kudovane-demo-assets: expected one FOLDER, got 0 (see --help)\n",
       nullptr},
      {"assets two folders", assets, {"@", "@"}, 2, "expected one FOLDER, got 2", nullptr},
      {"assets folder missing",
       assets,
       {"missing"},
       1,
       "kudovane-demo-assets: cannot write the pictures into missing",
       nullptr},
      {"assets write gif", assets, {"@"}, 0, "anim.gif 240x240 with 4 frames", "anim.gif"},
      {"assets write webp", assets, {"@"}, 0, "anim.webp 240x240 with 4 frames of 0.50 s", "anim.webp"},
      {"assets write apng", assets, {"@"}, 0, "anim.png 240x240 with 5 frames of 0.40 s", "anim.png"},
      {"sheet help", sheet, {"--help"}, 0, "Usage: kudovane-contact-sheet FRAMES OUT.png", nullptr},
      {"sheet version", sheet, {"--version"}, 0, "kudovane-contact-sheet " KUDOVANE_VERSION "\n", nullptr},
      {"sheet unknown option",
       sheet,
       {"@", "out.png", "--colums", "3"},
       2,
       "kudovane-contact-sheet: unknown option '--colums' (see --help)\n",
       nullptr},
      {"sheet option without value",
       sheet,
       {"@", "out.png", "--step"},
       2,
       "kudovane-contact-sheet: option --step needs a value (see --help)\n",
       nullptr},
      {"sheet bad step",
       sheet,
       {"@", "out.png", "--step", "0"},
       2,
       "kudovane-contact-sheet: bad value '0' for --step (see --help)\n",
       nullptr},
      {"sheet columns not whole",
       sheet,
       {"@", "out.png", "--columns", "2.5"},
       2,
       "kudovane-contact-sheet: bad value '2.5' for --columns (see --help)\n",
       nullptr},
      {"sheet one place",
       sheet,
       {"@"},
       2,
       "kudovane-contact-sheet: expected FRAMES and OUT.png, got 1 (see --help)\n",
       nullptr},
      {"sheet no frames", sheet, {"@", "out.png"}, 1, "kudovane-contact-sheet: no frames in ", nullptr},
  };
  for (const ToolCase &c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string &name : Files()) {
      fs::remove_all(folder.Path() / name);
    }
    std::string output;
    EXPECT_EQ(Run(c, output), c.exitCode) << output;
    EXPECT_NE(output.find(c.output), std::string::npos) << output;
    if (c.exitCode != 0 || c.made == nullptr) {
      EXPECT_EQ(Files(), Lines{});
    } else {
      EXPECT_TRUE(fs::exists(folder.Path() / c.made));
    }
  }
}

}  // namespace
