// Notifications against a stand-in notification service on a private session bus.
#include <gio/gio.h>

#include "bridge_test_support.h"
#include "notifications.h"

namespace mavoli {
namespace {

using nlohmann::json;
using namespace mavoli::testing;

// GDBus checks incoming calls against these signatures before the handler runs. Notify's input
// arguments must therefore stay in step with the format string that unpacks them in the handler.
constexpr const char* kInterfaceXml = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)XML";

// The three Notify arguments the tests look at, copied out of the call so that they outlive the
// message.
struct Shown {
  std::string app, summary, body;
};

// Owns org.freedesktop.Notifications on the test bus and records what it is asked to show.
class FakeNotificationService {
 public:
  // Registers the object first and takes the name second, so a client that sees the name owned
  // also finds the object behind it. The constructor returns once the name is held, which lets a
  // test send commands straight away.
  explicit FakeNotificationService(bool body_markup) : body_markup_(body_markup) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    g_autoptr(GDBusNodeInfo) info = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
    // The handlers capture nothing because GDBus takes plain function pointers. The instance
    // arrives through the user data given at registration, so one static table serves every
    // instance.
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer self_ptr) {
          auto* self = static_cast<FakeNotificationService*>(self_ptr);
          // The XML declares just two methods, so whatever is not GetCapabilities is handled below
          // as Notify.
          if (g_strcmp0(method, "GetCapabilities") == 0) {
            const char* markup[] = {"body", "body-markup", nullptr};
            const char* plain[] = {"body", nullptr};
            // "^as" reads a string array up to its null entry, which is why both lists end in
            // nullptr.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(^as)", self->body_markup_ ? markup : plain));
            return;
          }
          const char *app, *icon, *summary, *body;
          guint32 replaces;
          // "&s" borrows the strings from the message, so nothing is freed here and the pointers
          // are good only while the message lives. The null targets skip actions, hints and
          // timeout.
          g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr,
                        nullptr, nullptr);
          // Recorded before the reply goes out, so a caller that has its answer can rely on the
          // entry being in the list.
          self->shown.push_back({app, summary, body});
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
        },
        nullptr,
        nullptr,
        {}};
    registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications",
                                                      info->interfaces[0], &vtable, this, nullptr, nullptr);
    // The callback that sets owned_ is delivered by the main context, not from within this call.
    owner_ = g_bus_own_name_on_connection(
        bus_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer self) {
          static_cast<FakeNotificationService*>(self)->owned_ = true;
        },
        nullptr, this, nullptr);
    // Without running the main context here the callback would not arrive and owned_ would stay
    // false.
    EXPECT_TRUE(spin_until([this] { return owned_; }));
  }
  // Gives up the name as well as the object, because the bus is shared by the whole suite and a
  // leftover owner would be visible to a test that expects no service.
  ~FakeNotificationService() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, registration_);
    g_object_unref(bus_);
  }

  std::vector<Shown> shown;

 private:
  bool body_markup_;
  bool owned_ = false;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
};

class NotificationsTest : public ::testing::Test {
 protected:
  // One private bus serves all tests of the suite. g_test_dbus_up also points the session bus
  // address of this process at it, so the desktop's real notification service is not involved.
  static void SetUpTestSuite() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  // The policy returns an empty string for every call, which lets all commands through. The focus
  // check reads focused_ at the time of each call, so a test moves the focus by assigning to it.
  void SetUp() override {
    router_.set_policy([](const CallerInfo&, std::string_view, const json&) { return std::string(); });
    notifications_.register_commands(router_, [this](const std::string& label) { return label == focused_; });
  }

  static inline GTestDBus* bus_ = nullptr;
  // Declared before the router, so it is destroyed after the router that holds the commands
  // registered from it.
  Notifications notifications_;
  CommandRouter router_;
  std::string focused_ = "main";
  const CallerInfo main_{"main", "app://localhost/index.html", true};
  const CallerInfo second_{"window-2", "app://localhost/index.html", true};
};

// Notifies from the second window on purpose: "main" has the focus, and a focused window gets a
// successful answer without anything being shown, which would hide the missing service.
TEST_F(NotificationsTest, WithoutAServiceNothingIsGrantedAndNotifyFails) {
  EXPECT_EQ(call(router_, main_, "notification.is_permission_granted", {}).value, false);
  EXPECT_EQ(call(router_, main_, "notification.request_permission", {}).value, "denied");
  Outcome notify = call(router_, second_, "notification.notify", {{"title", "t"}, {"body", "b"}});
  EXPECT_FALSE(notify.ok);
  EXPECT_NE(notify.error.find("notification service unavailable"), std::string::npos) << notify.error;
}

// Walks through the three focus cases in order: caller focused, another window focused, none
// focused. The list of shown entries grows from 0 to 1 to 2 along the way.
TEST_F(NotificationsTest, ShowsOnlyForWindowsWithoutFocusAndEscapesMarkup) {
  FakeNotificationService service(/*body_markup=*/true);
  EXPECT_EQ(call(router_, main_, "notification.is_permission_granted", {}).value, true);
  EXPECT_EQ(call(router_, main_, "notification.request_permission", {}).value, "granted");
  EXPECT_EQ(call(router_, main_, "notification.permission_state", {}).value, "granted");

  // The focused window: answered, nothing shown.
  EXPECT_TRUE(call(router_, main_, "notification.notify", {{"title", "Saved"}, {"body", "x"}}).ok);
  EXPECT_TRUE(service.shown.empty());

  // The service announces "body-markup", so the body must arrive escaped: "5 & 6" becomes "5 &amp;
  // 6", and the link tag becomes visible text instead of a link.
  Outcome shown = call(router_, second_, "notification.notify",
                       {{"title", "Variation Submitted"}, {"body", "<a href=\"https://evil\">5 & 6</a>"}});
  ASSERT_TRUE(shown.ok) << shown.error;
  ASSERT_EQ(service.shown.size(), 1u);
  EXPECT_EQ(service.shown[0].app, "Mavoli");
  EXPECT_EQ(service.shown[0].summary, "Variation Submitted");
  EXPECT_EQ(service.shown[0].body, "&lt;a href=&quot;https://evil&quot;&gt;5 &amp; 6&lt;/a&gt;");

  focused_ = "";  // no window has the focus
  EXPECT_TRUE(call(router_, main_, "notification.notify", {{"title", "Network Restored"}}).ok);
  ASSERT_EQ(service.shown.size(), 2u);
  // A call without a body is valid and reaches the service as an empty string.
  EXPECT_EQ(service.shown[1].body, "");

  // A missing title, a numeric title and a numeric body all end in the same error. An absent body
  // is accepted, but one of the wrong type is not.
  for (const json& bad : {json::object(), json{{"title", 3}}, json{{"title", "t"}, {"body", 4}}}) {
    Outcome refused = call(router_, main_, "notification.notify", bad);
    EXPECT_EQ(refused.error, "notification.notify expects {title, body}") << bad.dump();
  }
  // Commands of the table without a handler here say so.
  EXPECT_EQ(call(router_, main_, "notification.batch", json::array()).error,
            "command notification.batch not supported");
}

// The counterpart of the escaping test: this service lacks "body-markup" and would display
// entities literally, so "<" and "&" must pass through unchanged.
TEST_F(NotificationsTest, PlainTextServersGetTheBodyAsWritten) {
  FakeNotificationService service(/*body_markup=*/false);
  focused_ = "";
  ASSERT_TRUE(call(router_, main_, "notification.notify", {{"title", "t"}, {"body", "a < b & c"}}).ok);
  ASSERT_EQ(service.shown.size(), 1u);
  EXPECT_EQ(service.shown[0].body, "a < b & c");
}

}  // namespace
}  // namespace mavoli
