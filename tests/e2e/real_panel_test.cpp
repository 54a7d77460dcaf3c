// The client's icon in a real desktop panel from Debian: Xvfb, xfconfd and
// xfce4-panel with only its status tray plugin (a StatusNotifierItem host),
// then the client with its desktop tray. Checks over D-Bus that the panel
// registered the item and that the menu opens through dbusmenu as the panel
// opens it, and saves screenshots into the test's output folder for a person
// to look at: panel.png (the icon) and panel-menu.png (the panel's menu).
#include <gio/gio.h>
#include <glob.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "e2e/client_process.h"
#include "e2e/session_bus.h"
#include "support/child_process.h"
#include "tray/icon_image.h"

namespace vx {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr int kPanelHeight = 48;

// One panel along the top of the screen holding only the status tray.
constexpr const char* kPanelConfig = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="48"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
)xml";

// The full path of `program` on PATH, or of the first match of a glob
// pattern; empty when there is none.
std::string find_program(const std::string& program) {
  if (program.find('*') != std::string::npos) {
    glob_t found{};
    std::string path;
    if (::glob(program.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
      path = found.gl_pathv[0];
    }
    ::globfree(&found);
    return path;
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const auto end = std::min(dirs.find(':', start), dirs.size());
    const auto candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
    start = end + 1;
  }
  return {};
}

// Waits up to `limit` for `done` to hold, asking every 100 ms.
template <class Condition>
bool eventually(Condition done, std::chrono::seconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

class RealPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    struct Needed {
      const char* program;
      std::string* path;
    };
    std::string missing;
    for (const auto& needed : {Needed{"Xvfb", &xvfb_}, Needed{"xfce4-panel", &panel_},
                               Needed{"/usr/lib/*/xfce4/xfconf/xfconfd", &xfconfd_},
                               Needed{"import", &import_}, Needed{"xdotool", &xdotool_}}) {
      *needed.path = find_program(needed.program);
      if (needed.path->empty()) {
        missing += std::string(missing.empty() ? "" : ", ") + needed.program;
      }
    }
    if (!missing.empty()) {
      GTEST_SKIP() << "real-panel test skipped: missing " << missing
                   << " (packages xvfb, xfce4-panel, imagemagick, xdotool; scripts/bootstrap.sh "
                      "installs them)";
    }
    std::filesystem::create_directories(output_);
    testing::write_file(user_.config_home / "xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml",
                        kPanelConfig);
    bus_ = testing::connect_session();
    ASSERT_NE(bus_, nullptr);
  }

  void TearDown() override {
    client_.reset();
    for (auto* child : {&panel_process_, &xfconfd_process_, &xvfb_process_}) {
      if (child->pid > 0) {
        testing::stop_child(*child, 5s);
      }
    }
    if (bus_ != nullptr) {
      g_object_unref(bus_);
    }
  }

  // Starts Xvfb on a display it picks, then xfconfd and the panel on it.
  void start_desktop() {
    xvfb_process_ = testing::spawn_child(
        {xvfb_, "-displayfd", "1", "-screen", "0", "640x360x24", "-nolisten", "tcp"},
        output_ / "xvfb.log");
    const auto display = testing::read_first_line(xvfb_process_.stdout_fd, 30s);
    ASSERT_TRUE(display) << "Xvfb did not start; see " << output_ / "xvfb.log";
    display_.emplace("DISPLAY", ":" + *display);
    xfconfd_process_ = testing::spawn_child({xfconfd_}, output_ / "xfconfd.log");
    panel_process_ =
        testing::spawn_child({panel_, "--disable-wm-check"}, output_ / "xfce4-panel.log");
    ASSERT_TRUE(eventually([&] { return host_registered(); }))
        << "the panel registered no StatusNotifierItem host; see " << output_;
  }

  bool host_registered() {
    GVariant* owned =
        testing::call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "NameHasOwner", g_variant_new("(s)", kWatcher));
    if (owned == nullptr) {
      return false;
    }
    gboolean has_owner = FALSE;
    g_variant_get(owned, "(b)", &has_owner);
    g_variant_unref(owned);
    if (!has_owner) {
      return false;
    }
    GVariant* value = testing::get_property(bus_, kWatcher, "/StatusNotifierWatcher", kWatcher,
                                            "IsStatusNotifierHostRegistered");
    const bool registered = value != nullptr && g_variant_get_boolean(value);
    if (value != nullptr) {
      g_variant_unref(value);
    }
    return registered;
  }

  std::vector<std::string> registered_items() {
    GVariant* value = testing::get_property(bus_, kWatcher, "/StatusNotifierWatcher", kWatcher,
                                            "RegisteredStatusNotifierItems");
    std::vector<std::string> items;
    if (value == nullptr) {
      return items;
    }
    gsize count = 0;
    const gchar** strings = g_variant_get_strv(value, &count);
    items.assign(strings, strings + count);
    g_free(strings);
    g_variant_unref(value);
    return items;
  }

  // Saves the whole screen; its pixels, top row first.
  platform::TrayImage screenshot(const std::string& name) {
    const auto path = output_ / name;
    const auto command = import_ + " -window root '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::cout << "screenshot: " << path.string() << "\n";
    RecordProperty(name, path.string());
    const auto bytes = testing::read_file(path);
    auto image = tray::decode_png(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(image) << path << ": " << (image ? "" : image.error());
    return image ? std::move(image).value() : platform::TrayImage{};
  }

  testing::TestUser user_;
  testing::ScopedUser as_user_{user_};
  testing::ScopedEnv no_accessibility_{"NO_AT_BRIDGE", "1"};
  std::optional<testing::ScopedEnv> display_;
  const std::filesystem::path output_ = std::filesystem::path(VX_TEST_OUTPUT_DIR) / "real_panel";
  std::string xvfb_, panel_, xfconfd_, import_, xdotool_;
  testing::ChildProcess xvfb_process_, xfconfd_process_, panel_process_;
  std::optional<testing::ClientProcess> client_;
  GDBusConnection* bus_ = nullptr;
};

// The icon's colours: the disc runs from blue to teal.
bool icon_coloured(const std::uint8_t* rgba) {
  return rgba[2] >= 120 && rgba[2] >= rgba[0] + 60;
}

// Icon-coloured pixels in the panel's strip, and the middle of their extent.
struct Found {
  int pixels = 0;
  int x = 0;
  int y = 0;
};
Found icon_in_panel(const platform::TrayImage& screen) {
  Found found;
  int left = static_cast<int>(screen.width);
  int right = -1;
  int top = kPanelHeight;
  int bottom = -1;
  for (int y = 0; y < kPanelHeight && y < static_cast<int>(screen.height); ++y) {
    for (int x = 0; x < static_cast<int>(screen.width); ++x) {
      if (icon_coloured(&screen.rgba[(static_cast<std::size_t>(y) * screen.width + x) * 4])) {
        ++found.pixels;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  found.x = (left + right) / 2;
  found.y = (top + bottom) / 2;
  return found;
}

// Pixels below the panel (and its border) that are not the bare, black
// screen: a menu.
int drawn_below_panel(const platform::TrayImage& screen) {
  int drawn = 0;
  for (std::size_t i = std::size_t{kPanelHeight + 8} * screen.width * 4; i + 3 < screen.rgba.size();
       i += 4) {
    if (screen.rgba[i] > 16 || screen.rgba[i + 1] > 16 || screen.rgba[i + 2] > 16) {
      ++drawn;
    }
  }
  return drawn;
}

TEST_F(RealPanel, ShowsTheIconAndOpensTheMenu) {
  ASSERT_NO_FATAL_FAILURE(start_desktop());
  const auto empty = icon_in_panel(screenshot("panel-empty.png"));
  EXPECT_EQ(empty.pixels, 0) << "the panel shows the icon's colours before the client runs";

  client_.emplace(user_, testing::ClientOptions{{}, false, {}});
  const auto item = "org.kde.StatusNotifierItem-" + std::to_string(client_->pid()) + "-1";
  ASSERT_TRUE(eventually([&] {
    for (const auto& registered : registered_items()) {
      if (registered.starts_with(item)) {
        return true;
      }
    }
    return false;
  })) << "the panel never registered "
      << item << "\n"
      << testing::log_text(user_);

  // The panel draws the icon once it has read the item's pixmap.
  Found icon;
  ASSERT_TRUE(eventually([&] {
    icon = icon_in_panel(screenshot("panel.png"));
    return icon.pixels >= 100;
  })) << "the panel does not show the icon: "
      << icon.pixels << " icon-coloured pixels";

  // As the panel does before it shows the menu.
  GVariant* menu_path = testing::get_property(bus_, item, "/StatusNotifierItem",
                                              "org.kde.StatusNotifierItem", "Menu");
  ASSERT_NE(menu_path, nullptr);
  const std::string menu = g_variant_get_string(menu_path, nullptr);
  g_variant_unref(menu_path);
  GVariant* update = testing::call(bus_, item, menu, "com.canonical.dbusmenu", "AboutToShow",
                                   g_variant_new("(i)", 0));
  ASSERT_NE(update, nullptr);
  g_variant_unref(update);
  const auto rows = testing::menu_rows(bus_, item, menu);
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(rows[0].label, "Login required");
  EXPECT_FALSE(rows[0].enabled);
  EXPECT_EQ(rows[2].label, "Login to VELLUMOX...");
  EXPECT_EQ(rows[14].label, "Quit Vellumox");
  GVariant* opened =
      testing::call(bus_, item, menu, "com.canonical.dbusmenu", "Event",
                    g_variant_new("(isvu)", 0, "opened", g_variant_new_int32(0), 0u));
  ASSERT_NE(opened, nullptr);
  g_variant_unref(opened);

  // The panel opens the same menu on a right click on the icon.
  EXPECT_EQ(drawn_below_panel(screenshot("panel.png")), 0);
  const auto click =
      xdotool_ + " mousemove " + std::to_string(icon.x) + " " + std::to_string(icon.y) + " click 3";
  ASSERT_EQ(std::system(click.c_str()), 0) << click;
  int menu_pixels = 0;
  EXPECT_TRUE(eventually(
      [&] {
        menu_pixels = drawn_below_panel(screenshot("panel-menu.png"));
        return menu_pixels >= 2000;
      },
      20s))
      << "no menu below the panel after a right click on the icon";

  // Choosing "Quit Vellumox" as the panel passes it on ends the client.
  GVariant* chosen =
      testing::call(bus_, item, menu, "com.canonical.dbusmenu", "Event",
                    g_variant_new("(isvu)", 15, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(chosen, nullptr);
  g_variant_unref(chosen);
  EXPECT_EQ(client_->wait_exit(), 0) << client_->errors();
}

}  // namespace
}  // namespace vx
