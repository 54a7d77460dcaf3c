// The Debian package as a user receives it: unpacked into a scratch root
// (dpkg -x), its contents and dependencies read, and the installed binary
// run: --version, --help, --unregister, and a first start with the terminal
// tray that signs in against a devserver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>

#include "config/test_user.h"
#include "e2e/client_process.h"
#include "support/devserver.h"

namespace vx {
namespace {

using ::testing::HasSubstr;

// A status of -1 means that the command could not be started or did not exit normally.
struct CommandResult {
  int status = -1;
  std::string out;
};

// Runs `command` through the shell; its standard output and exit status.
CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return result;
  }
  std::array<char, 4096> buffer;
  // Appending with the byte count keeps NUL bytes in the output. A count of zero, at the end of
  // the stream, ends the loop.
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    result.out.append(buffer.data(), n);
  }
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not the exit code itself: a command that exits with 3 needs
  // WEXITSTATUS to yield 3.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Single quotes stop the shell from splitting or expanding the path. The path itself must hold no
// single quote, which would end the quoting early.
std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// The package scripts/package.sh built; fails the test if there is not
// exactly one.
std::filesystem::path built_package() {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  // With the error code overload a missing folder gives an empty iteration, so the count check
  // below reports it instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(VX_PACKAGE_DIR, ec)) {
    const auto name = entry.path().filename().string();
    // The underscore after the version closes it: for version 0.1, a package named with 0.1.0 does
    // not match.
    if (name.starts_with("vellumox-sync_" VX_PACKAGE_VERSION "_") && name.ends_with(".deb")) {
      found.push_back(entry.path());
    }
  }
  EXPECT_EQ(found.size(), 1u) << "expected one vellumox-sync_" VX_PACKAGE_VERSION
                                 "_*.deb in " VX_PACKAGE_DIR " (scripts/package.sh builds it)";
  // An empty path tells the fixture that nothing was found. With several matches the test has
  // already failed, and the first one listed is used.
  return found.empty() ? std::filesystem::path() : found.front();
}

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::filesystem::path& path) {
  const auto bytes = testing::read_file(path);
  // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
  // then two 4-byte numbers at 16 and 20. The comparison starts at 1 because the signature's first
  // byte is not a letter. The answer {0, 0} equals no expected icon size.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) {
    return {0, 0};
  }
  const auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // PNG numbers have their highest byte first, so 00 00 01 00 gives 256. The cast matters
      // where char is signed: the byte 0x80 of a 128 pixel icon would otherwise widen to
      // 0xFFFFFF80.
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
  };
  return {word(16), word(20)};
}

// The package is unpacked once for the whole suite, and the tests share that tree, so none of them
// may change it. Each test gets its own `user`, which keeps the settings and files of one client
// run away from the next.
class InstalledPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    package_ = new std::filesystem::path(built_package());
    // This must exist before root() is called, which builds its path from it. This second TestUser
    // only lends a scratch folder for the unpacked tree.
    root_ = new testing::TestUser;
    if (!package_->empty()) {
      const auto unpacked = run("dpkg -x " + quoted(*package_) + " " + quoted(root()));
      EXPECT_EQ(unpacked.status, 0) << "dpkg -x failed";
    }
  }
  static void TearDownTestSuite() {
    delete root_;
    delete package_;
  }
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to read a
  // tree that was never unpacked.
  void SetUp() override {
    if (package_->empty()) {
      GTEST_FAIL() << "no package to install";
    }
  }

  static std::filesystem::path root() { return root_->root / "root"; }
  static std::filesystem::path installed_client() { return root() / "usr/bin/vellumox-sync"; }
  static const std::filesystem::path& package() { return *package_; }

  testing::TestUser user;

 private:
  static inline std::filesystem::path* package_ = nullptr;
  static inline testing::TestUser* root_ = nullptr;
};

TEST_F(InstalledPackage, ShipsTheClientItsEntriesIconsAndDocumentsOnly) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
    if (!entry.is_directory()) {
      files.push_back(std::filesystem::relative(entry.path(), root()).string());
    }
  }
  std::vector<std::string> expected = {
      "etc/xdg/autostart/vellumox-sync.desktop",         "usr/bin/vellumox-sync",
      "usr/share/applications/vellumox-sync.desktop",    "usr/share/doc/vellumox-sync/README.md",
      "usr/share/doc/vellumox-sync/changelog.Debian.gz", "usr/share/doc/vellumox-sync/copyright",
      "usr/share/man/man1/vellumox-sync.1.gz",
  };
  // Each size adds one path to the expected list and has its PNG header read, so an icon stored in
  // the wrong size's folder fails too. With the seven files above, these nine icons make sixteen
  // files in all.
  for (const std::uint32_t size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const auto dir = std::to_string(size) + "x" + std::to_string(size);
    const auto icon = "usr/share/icons/hicolor/" + dir + "/apps/vellumox-sync.png";
    expected.push_back(icon);
    EXPECT_EQ(png_size(root() / icon), std::make_pair(size, size)) << icon;
  }
  EXPECT_THAT(files, ::testing::UnorderedElementsAreArray(expected));

  for (const auto* entry : {"usr/share/applications/vellumox-sync.desktop",
                            "etc/xdg/autostart/vellumox-sync.desktop"}) {
    const auto text = testing::read_file(root() / entry);
    // The newlines on both sides demand the whole line, so an Exec entry with an added argument
    // would fail.
    EXPECT_THAT(text, HasSubstr("\nExec=/usr/bin/vellumox-sync\n")) << entry;
    EXPECT_THAT(text, HasSubstr("\nIcon=vellumox-sync\n")) << entry;
    // popen captures only standard output, so the validator's error stream is joined to it.
    const auto validated = run("desktop-file-validate " + quoted(root() / entry) + " 2>&1");
    EXPECT_EQ(validated.status, 0) << entry << ":\n" << validated.out;
    // A validator can print warnings and still exit with 0, hence the separate check for silence.
    EXPECT_EQ(validated.out, "") << entry;
  }
  EXPECT_THAT(testing::read_file(root() / "usr/share/applications/vellumox-sync.desktop"),
              HasSubstr("\nCategories=Network;FileTransfer;\n"));
}

TEST_F(InstalledPackage, DeclaresTheLibrariesTheClientLinksAndAMaintainer) {
  // With several fields named, dpkg-deb prints each as "Name: value"; with a single one it would
  // print the bare value and the checks below would not match.
  const auto fields = run("dpkg-deb -f " + quoted(package()) +
                          " Package Version Maintainer Description Depends Section");
  ASSERT_EQ(fields.status, 0);
  EXPECT_THAT(fields.out, HasSubstr("Package: vellumox-sync\n"));
  EXPECT_THAT(fields.out, HasSubstr("Version: " VX_PACKAGE_VERSION "\n"));
  EXPECT_THAT(fields.out, ::testing::ContainsRegex("Maintainer: [^\n]+ <[^@\n]+@[^>\n]+>\n"));
  EXPECT_THAT(fields.out, HasSubstr("Description: desktop sync client"));
  // Each library the client links is a dependency with a least version.
  const auto at = fields.out.find("\nDepends: ");
  ASSERT_NE(at, std::string::npos) << fields.out;
  // `at` is the newline before the field. If it is 100 and the next newline is 180, the text
  // starts at 101 and takes 79 characters, which leaves out both newlines.
  const auto depends = fields.out.substr(at + 1, fields.out.find('\n', at + 1) - at - 1);
  for (const std::string library :
       {"libc6", "libstdc++6", "libcurl4", "libsecret-1-0", "libglib2.0-0", "libpng16-16"}) {
    // The leading space and the following " (>= " pin the whole name, so a longer package name
    // that merely contains "libcurl4" does not count. The first dependency also has a space before
    // it, from "Depends: ".
    EXPECT_TRUE(depends.find(" " + library + " (>= ") != std::string::npos) << library << "\n"
                                                                            << depends;
  }
  // The package's binary is the shipping build, not a sanitizer build.
  EXPECT_THAT(fields.out, ::testing::Not(HasSubstr("libasan")));
}

TEST_F(InstalledPackage, PrintsItsVersionAndHelpAndExits) {
  {
    testing::ClientProcess version(user, {{"--version"}, true, installed_client()});
    EXPECT_TRUE(version.wait_for("Vellumox Sync 0.1.0"));
    EXPECT_EQ(version.wait_exit(), 0);
    EXPECT_EQ(version.printed().size(), 1u);
  }
  testing::ClientProcess help(user, {{"--help"}, true, installed_client()});
  EXPECT_TRUE(help.wait_for_prefix("Usage: vellumox-sync"));
  EXPECT_EQ(help.wait_exit(), 0);
  EXPECT_EQ(help.errors(), "");
  EXPECT_FALSE(std::filesystem::exists(user.config_dir())) << "--help must not start the client";
}

TEST_F(InstalledPackage, UnregistersThenStartsSignedOutAndSignsIn) {
  {
    // The inner block ends this process object before the same user's main client starts. The two
    // progress lines are expected on the error stream even with --quiet.
    testing::ClientProcess cleanup(user, {{"--quiet", "--unregister"}, true, installed_client()});
    EXPECT_EQ(cleanup.wait_exit(), 0) << cleanup.errors();
    EXPECT_EQ(cleanup.errors(),
              "unregistering cloud provider...\ncloud provider unregistered successfully\n");
  }

  testing::DevServerOptions approving;
  // Nothing in this test confirms the login, so the server has to approve it by itself.
  approving.auto_approve = true;
  approving.device_interval_secs = 1;
  auto server = testing::DevServer::start(approving);
  // The server must already be running here, because its addresses go into the settings the client
  // reads.
  testing::write_file(user.config_file(), "sync_folder = \"" + (user.home / "Vellumox").string() +
                                              "\"\napi_url = \"" + server->api_url() +
                                              "\"\nweb_url = \"" + server->origin() + "\"\n");
  // The file is in place before the client starts, so the sync after signing in has something to
  // upload.
  testing::write_file(user.home / "Vellumox" / "hello.txt", "from the installed client");
  testing::ClientProcess client(user, {{}, true, installed_client()});
  ASSERT_TRUE(client.wait_for("item 1: Login required (disabled)"));
  // Waiting for the Quit item makes sure that the menu has been printed that far before a choice
  // is typed.
  ASSERT_TRUE(client.wait_for("item 15: Quit Vellumox"));
  client.type("Login to VELLUMOX...");
  ASSERT_TRUE(client.wait_for(std::string("item 1: ") + testing::kDemoName + " (disabled)"));
  // Item 1 goes from the login notice to the user's name and then to the sync state. The server's
  // files are listed only after this last text, when the upload has been reported as done.
  ASSERT_TRUE(client.wait_for("item 1: All files synced (disabled)"));
  const auto files = server->list_files(testing::kDemoEmail, true);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].bytes, "from the installed client");

  client.type("Quit Vellumox");
  EXPECT_EQ(client.wait_exit(), 0) << client.errors();
  // The log is read after the exit, so its last line is final and shows an orderly stop.
  EXPECT_TRUE(testing::last_line(testing::log_text(user))
                  .ends_with(" INFO vellumox_sync: Vellumox Sync stopped"));
}

}  // namespace
}  // namespace vx
