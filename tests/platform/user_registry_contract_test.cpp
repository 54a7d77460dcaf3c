// One table of what the user's registry promises, run against the simulated
// registry everywhere and against HKEY_CURRENT_USER on Windows, so the
// simulation stays true to the real one.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/process_lookup.h"
#include "platform/sim/sim_user_registry.h"
#include "platform/user_registry.h"

#ifdef _WIN32
#include <windows.h>

#include <cstring>

#include "platform/windows/wide_text.h"
#endif

namespace vx::platform {
namespace {

using sim::RegistryValue;

// Reads a value the way another program would, beside the interface under
// test, which only writes.
using ValueReader =
    std::function<std::optional<RegistryValue>(std::string_view path, std::string_view name)>;

// Pairs the interface that writes with a reader that goes round it. Both must look at the same
// store, or a value written through one would seem missing through the other.
struct OpenedRegistry {
  std::shared_ptr<UserRegistry> registry;
  ValueReader read;
};

struct RegistryUnderTest {
  const char* name;
  std::function<OpenedRegistry()> open;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints the parameter of a
// failing test. It shows the short name, since the functions held in the struct have no readable
// form.
void PrintTo(const RegistryUnderTest& registry, std::ostream* out) {
  *out << registry.name;
}

// Makes a fresh, empty simulation at each call. The reader holds its own shared pointer to it, so
// it reads what the test writes and stays valid after the fixture has moved the other pointer out.
OpenedRegistry open_sim() {
  auto registry = std::make_shared<sim::SimUserRegistry>();
  return {registry, [registry](std::string_view path, std::string_view name) {
            return registry->value(path, name);
          }};
}

#ifdef _WIN32
std::optional<RegistryValue> read_windows_value(std::string_view path, std::string_view name) {
  const auto wide_path = windows::to_wide(path);
  const auto wide_name = windows::to_wide(name);
  DWORD type = 0;
  DWORD size = 0;
  // A value of another registry type makes RegGetValueW fail, so it reads as absent rather than as
  // misread bytes.
  const DWORD accepted = RRF_RT_REG_SZ | RRF_RT_REG_DWORD;
  // With no buffer the call reports only the size in bytes; the second call then fetches the data
  // into a buffer of that size.
  if (RegGetValueW(HKEY_CURRENT_USER, wide_path.c_str(), wide_name.c_str(), accepted, &type,
                   nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<BYTE> data(size);
  if (RegGetValueW(HKEY_CURRENT_USER, wide_path.c_str(), wide_name.c_str(), accepted, &type,
                   data.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type == REG_DWORD) {
    DWORD number = 0;
    std::memcpy(&number, data.data(), sizeof number);
    return static_cast<std::uint32_t>(number);
  }
  // The size counts bytes and includes the terminator that RegGetValueW guarantees. "yes" arrives
  // as 8 bytes, so 4 wide characters, and the loop drops the trailing null; without that no string
  // would compare equal.
  std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') {
    text.pop_back();
  }
  return windows::to_utf8(text);
}
#endif

// The entries hold functions, not open registries, because this list is built when the tests are
// registered. SetUp calls the function, so each test opens its own.
std::vector<RegistryUnderTest> registries() {
  std::vector<RegistryUnderTest> all{{"Sim", open_sim}};
#ifdef _WIN32
  all.push_back({"CurrentUser", [] {
                   return OpenedRegistry{make_user_registry(), read_windows_value};
                 }});
#endif
  return all;
}

// Every test works below a key named after this process (test processes
// share the registry of the Wine prefix) and removes it afterwards.
class UserRegistryContract : public ::testing::TestWithParam<RegistryUnderTest> {
 protected:
  void SetUp() override {
    auto opened = GetParam().open();
    registry_ = std::move(opened.registry);
    read_ = std::move(opened.read);
  }
  // The result is ignored because a test that failed before it created anything leaves no key to
  // delete.
  void TearDown() override { (void)registry_->delete_tree(root_); }

  // For process 42, "Inner\\Key" becomes Software\VellumoxTest42\Inner\Key.
  std::string below(std::string_view path) const { return root_ + "\\" + std::string(path); }
  bool opens(std::string_view path) { return registry_->open_key_for_write(path).ok(); }
  // On failure this records the error and returns null, so callers assert on the pointer before
  // they use it. The message is evaluated only on failure, when there is an error to display.
  std::unique_ptr<RegistryKey> create(std::string_view path) {
    auto key = registry_->create_key(path);
    EXPECT_TRUE(key.ok()) << path << ": " << key.error().display();
    return key.ok() ? std::move(key).value() : nullptr;
  }
  // Creates the key at `path` with one string value.
  bool create_with(std::string_view path, std::string_view name, std::string_view data) {
    auto key = create(path);
    return key && key->set_string(name, data).ok();
  }

  const std::string root_ = "Software\\VellumoxTest" + std::to_string(current_process_id());
  std::shared_ptr<UserRegistry> registry_;
  ValueReader read_;
};

TEST_P(UserRegistryContract, CreatingAKeyMakesEveryMissingLevel) {
  // One call has to make three levels: the key of this process, "Inner" and "Key". Each is then
  // opened by itself.
  ASSERT_TRUE(create(below("Inner\\Key")));
  EXPECT_TRUE(opens(root_));
  EXPECT_TRUE(opens(below("Inner")));
  EXPECT_TRUE(opens(below("Inner\\Key")));
  // Creating a key that is there opens it and keeps its values.
  ASSERT_TRUE(create_with(below("Inner"), "Kept", "yes"));
  ASSERT_TRUE(create(below("Inner")));
  EXPECT_EQ(read_(below("Inner"), "Kept"), RegistryValue("yes"));
}

TEST_P(UserRegistryContract, MissingKeysAndValuesAreFileNotFound) {
  ASSERT_TRUE(create(below("Key")));
  EXPECT_EQ(registry_->open_key_for_write(below("Missing")).error().code, kErrorFileNotFound);
  // Here the parent exists and only the last level is missing, while the line above looks directly
  // below the root; both must give the same code.
  EXPECT_EQ(registry_->open_key_for_write(below("Key\\Missing")).error().code, kErrorFileNotFound);
  EXPECT_EQ(registry_->delete_tree(below("Missing")).error().code, kErrorFileNotFound);
  auto key = registry_->open_key_for_write(below("Key"));
  ASSERT_TRUE(key.ok());
  EXPECT_EQ((*key)->delete_value("Missing").error().code, kErrorFileNotFound);
  // The empty name stands for the key's default value. It was never set on this key, so deleting
  // it fails like any other missing value.
  EXPECT_EQ((*key)->delete_value("").error().code, kErrorFileNotFound);
}

TEST_P(UserRegistryContract, ValuesAreWrittenReplacedAndDeleted) {
  const auto path = below("Values");
  auto key = create(path);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->set_string("", "default value").ok());
  // The text has two-byte and three-byte UTF-8 sequences, so it comes back equal only if the
  // conversions to and from UTF-16 keep both.
  ASSERT_TRUE(key->set_string("Name", "r\xC3\xA9sum\xC3\xA9 \xE6\x96\x87").ok());
  ASSERT_TRUE(key->set_dword("Count", 7).ok());
  EXPECT_EQ(read_(path, ""), RegistryValue("default value"));
  EXPECT_EQ(read_(path, "Name"), RegistryValue("r\xC3\xA9sum\xC3\xA9 \xE6\x96\x87"));
  EXPECT_EQ(read_(path, "Count"), RegistryValue(7u));

  // A value of the other type replaces the earlier one.
  ASSERT_TRUE(key->set_string("Count", "seven").ok());
  // The largest 32-bit number has its top bit set, so a detour through a signed or narrower type
  // would show.
  ASSERT_TRUE(key->set_dword("Name", 0xFFFFFFFFu).ok());
  EXPECT_EQ(read_(path, "Count"), RegistryValue("seven"));
  EXPECT_EQ(read_(path, "Name"), RegistryValue(0xFFFFFFFFu));

  ASSERT_TRUE(key->delete_value("Count").ok());
  EXPECT_EQ(read_(path, "Count"), std::nullopt);
  EXPECT_EQ(read_(path, "Name"), RegistryValue(0xFFFFFFFFu));
  ASSERT_TRUE(key->delete_value("").ok());
  EXPECT_EQ(read_(path, ""), std::nullopt);
}

TEST_P(UserRegistryContract, KeyAndValueNamesCompareCaseInsensitively) {
  ASSERT_TRUE(create_with(below("Mixed\\Case"), "Value", "first"));
  // The loop below raises the whole path, the levels above "Mixed" included, so the match must
  // ignore case at each level. The cast to unsigned char is needed because toupper is undefined
  // for negative values other than EOF.
  std::string shouted = below("MIXED\\case");
  for (auto& c : shouted) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  auto key = registry_->open_key_for_write(shouted);
  ASSERT_TRUE(key.ok()) << key.error().display();
  // "VALUE" must hit the existing "Value" rather than add a second one, so the read through
  // "value" finds "second".
  ASSERT_TRUE((*key)->set_string("VALUE", "second").ok());
  EXPECT_EQ(read_(below("mixed\\CASE"), "value"), RegistryValue("second"));
  ASSERT_TRUE((*key)->delete_value("vAlUe").ok());
  EXPECT_EQ(read_(below("Mixed\\Case"), "Value"), std::nullopt);

  ASSERT_TRUE(registry_->delete_tree(below("mixed")).ok());
  EXPECT_FALSE(opens(below("Mixed\\Case")));
}

TEST_P(UserRegistryContract, DeletingATreeTakesEverythingBelowAndNothingBeside) {
  ASSERT_TRUE(create_with(below("a\\b\\c"), "Deep", "x"));
  ASSERT_TRUE(create_with(below("a"), "Own", "x"));
  ASSERT_TRUE(create(below("a\\d")));
  // "ab" begins with "a" but is its sibling. A deletion that compared paths as plain text, without
  // the separator, would take it too.
  ASSERT_TRUE(create_with(below("ab"), "Beside", "kept"));

  ASSERT_TRUE(registry_->delete_tree(below("a")).ok());
  for (const char* gone : {"a", "a\\b", "a\\b\\c", "a\\d"}) {
    EXPECT_EQ(registry_->open_key_for_write(below(gone)).error().code, kErrorFileNotFound) << gone;
  }
  EXPECT_EQ(read_(below("a"), "Own"), std::nullopt);
  EXPECT_TRUE(opens(root_));
  EXPECT_EQ(read_(below("ab"), "Beside"), RegistryValue("kept"));

  // Created again, the key starts empty.
  ASSERT_TRUE(create(below("a\\b\\c")));
  EXPECT_EQ(read_(below("a\\b\\c"), "Deep"), std::nullopt);
}

TEST_P(UserRegistryContract, AKeyDeletedWhileOpenTakesNoWrites) {
  // The key object is held across the deletion, so the writes below go through a handle whose key
  // no longer exists.
  auto key = create(below("Gone"));
  ASSERT_TRUE(key);
  ASSERT_TRUE(registry_->delete_tree(below("Gone")).ok());
  EXPECT_FALSE(key->set_string("Name", "lost").ok());
  EXPECT_FALSE(key->set_dword("Count", 1).ok());
  EXPECT_FALSE(key->delete_value("Name").ok());
  // The failed writes must not have brought the key back.
  EXPECT_FALSE(opens(below("Gone")));
}

TEST_P(UserRegistryContract, AnEmptyPathIsNeverATreeToDelete) {
  ASSERT_TRUE(create(below("Key")));
  // An empty path would mean the root of the user's registry itself. The call must fail, and the
  // key made above must still open afterwards.
  EXPECT_FALSE(registry_->delete_tree("").ok());
  EXPECT_TRUE(opens(below("Key")));
}

// The last argument turns the registry's name into the test's suffix, such as "/Sim". GoogleTest
// accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Registries, UserRegistryContract, ::testing::ValuesIn(registries()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

#ifdef _WIN32
// Windows only: the text is stored as UTF-16, read here with the system's
// own call rather than our conversion.
TEST(WindowsUserRegistry, TextIsStoredAsUtf16) {
  const std::string path =
      "Software\\VellumoxTest" + std::to_string(current_process_id()) + "\\Utf16";
  auto registry = make_user_registry();
  auto key = registry->create_key(path);
  ASSERT_TRUE(key.ok()) << key.error().display();
  ASSERT_TRUE((*key)->set_string("Name", "r\xC3\xA9sum\xC3\xA9").ok());
  // Resets the owned key inside the result, so the key is closed before the system call reads it
  // and the tree is deleted.
  key->reset();

  wchar_t text[64] = {};
  DWORD size = sizeof text;
  // Copying char by char is a correct widening only because this path is plain ASCII.
  const std::wstring wide_path(path.begin(), path.end());
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, wide_path.c_str(), L"Name", RRF_RT_REG_SZ, nullptr,
                         text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(text), L"r\u00e9sum\u00e9");
  // Cuts the path at its last separator, so the key of this process goes as well as "Utf16" below
  // it.
  ASSERT_TRUE(registry->delete_tree(path.substr(0, path.rfind('\\'))).ok());
}
#else
// Linux only: there is no registry; nothing opens and nothing is created.
TEST(AbsentUserRegistry, HoldsNothingAndTakesNothing) {
  auto registry = make_user_registry();
  EXPECT_EQ(registry->open_key_for_write("Software\\Vellumox").error().code, kErrorFileNotFound);
  EXPECT_EQ(registry->delete_tree("Software\\Vellumox").error().code, kErrorFileNotFound);
  // Creating reports that it is unsupported, while opening and deleting report a missing key.
  // Callers can thus treat an absent registry as an empty one until they try to write.
  EXPECT_EQ(registry->create_key("Software\\Vellumox").error().code, kErrorNotSupported);
}
#endif

}  // namespace
}  // namespace vx::platform
