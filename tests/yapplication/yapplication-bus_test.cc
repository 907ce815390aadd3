// yapplication against a private bus: requests to a running instance and to
// an application that the bus starts from its .service file.
#include <memory>
#include <string>
#include <vector>

#include "app-fixture.h"
#include "private-bus.h"
#include "process.h"

namespace {

class AppBusTest : public AppTest {
 protected:
  cli::Options options(cli::Options o = {}) const override {
    return bus.options(base_options(std::move(o)));
  }

  // Starts the test application owning name; its calls go to log().
  void start_instance(const std::string &name) {
    instances.push_back(std::make_unique<cli::Process>(
        std::vector<std::string>{YAPPLICATION_TEST_APP, "--address", bus.address(), "--name", name,
                                 "--log", log_path()},
        bus.options()));
    ASSERT_TRUE(instances.back()->wait_for_output("ready\n")) << instances.back()->err();
  }

  // Makes name activatable: the bus starts the test application for it. The
  // daemon reads its service directory again when it meets an unknown name,
  // so no reload signal (which could reach it before it is ready) is needed.
  void add_service(const std::string &name) {
    cli::write_file(bus.service_dir() + "/" + name + ".service",
                    "[D-BUS Service]\nName=" + name + "\nExec=" + YAPPLICATION_TEST_APP +
                        " --name " + name + " --log " + log_path() + "\n");
  }

  std::string log_path() const { return data.file("calls.log"); }
  // The calls recorded so far, and forgets them.
  std::string take_calls() {
    if (!cli::file_exists(log_path())) return "";
    std::string calls = cli::read_file(log_path());
    std::remove(log_path().c_str());
    return calls;
  }

  cli::PrivateBus bus;
  std::vector<std::unique_ptr<cli::Process>> instances;
};

const std::string kIface = "org.freedesktop.Application.";

TEST_F(AppBusTest, RequestsToARunningInstance) {
  start_instance("org.example.viewer");
  cli::write_file(data.file("a.txt"), "");
  struct Case {
    std::vector<std::string> args;
    std::string call;
  } cases[] = {
      {{"launch", "org.example.viewer"}, "Activate /org/example/viewer (@a{sv} {},)"},
      {{"launch", "org.example.viewer", "a.txt"},
       "Open /org/example/viewer (['file://" + data.file("a.txt") + "'], @a{sv} {})"},
      {{"launch", "org.example.viewer", "sub/../b c.txt", "/abs/x#1", "https://example.org/?q",
        "file:///kept%20as%20is"},
       "Open /org/example/viewer (['file://" + data.file("b%20c.txt") +
           "', 'file:///abs/x%231', 'https://example.org/?q', 'file:///kept%20as%20is'], "
           "@a{sv} {})"},
      // Bytes that are not UTF-8 cannot travel in a bus string: they are escaped.
      {{"launch", "org.example.viewer", "x-test:caf\xc3\xa9\xff"},
       "Open /org/example/viewer (['x-test:caf\xc3\xa9%FF'], @a{sv} {})"},
      {{"action", "org.example.viewer", "quit"},
       "ActivateAction /org/example/viewer ('quit', @av [], @a{sv} {})"},
      {{"action", "org.example.viewer", "open-file", "'a.txt'"},
       "ActivateAction /org/example/viewer ('open-file', [<'a.txt'>], @a{sv} {})"},
      {{"action", "org.example.viewer", "zoom.set", "uint32 7"},
       "ActivateAction /org/example/viewer ('zoom.set', [<uint32 7>], @a{sv} {})"},
      {{"action", "org.example.viewer", "move", "(1, [2.5, 3.0], {'k': <true>})"},
       "ActivateAction /org/example/viewer ('move', [<(1, [2.5, 3.0], {'k': <true>})>], "
       "@a{sv} {})"},
  };
  for (const Case &c : cases) {
    cli::Options in_data;
    in_data.cwd = data.path();
    cli::Result r = app(c.args, in_data);
    EXPECT_EQ(r.status, 0) << c.call << "\n" << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(take_calls(), kIface + c.call + "\n");
  }
}

TEST_F(AppBusTest, StartupIdGoesWithEveryRequest) {
  start_instance("org.example.my-app");
  cli::Options o;
  o.env["DESKTOP_STARTUP_ID"] = "startup_42_TIME1";
  o.cwd = "/";
  const std::string data_dict = "{'desktop-startup-id': <'startup_42_TIME1'>}";
  struct Case {
    std::vector<std::string> args;
    std::string call;
  } cases[] = {
      {{"launch", "org.example.my-app"}, "Activate /org/example/my_app (" + data_dict + ",)"},
      {{"launch", "org.example.my-app", "tmp"},
       "Open /org/example/my_app (['file:///tmp'], " + data_dict + ")"},
      {{"action", "org.example.my-app", "quit"},
       "ActivateAction /org/example/my_app ('quit', @av [], " + data_dict + ")"},
  };
  for (const Case &c : cases) {
    cli::Result r = app(c.args, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(take_calls(), kIface + c.call + "\n");
  }
  // A value that no bus string can hold is left out rather than sent broken.
  o.env["DESKTOP_STARTUP_ID"] = "bad\xff";
  cli::Result r = app({"launch", "org.example.my-app"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(take_calls(), kIface + "Activate /org/example/my_app (@a{sv} {},)\n");
}

TEST_F(AppBusTest, FailedRequestsPrintTheBusError) {
  start_instance("org.example.viewer");
  cli::Result r = app({"action", "org.example.viewer", "fail", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("error sending ActivateAction message to application: ")) << r.err;
  EXPECT_NE(r.err.find("the action failed"), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n"));
  EXPECT_NE(take_calls(), "");

  // A value that parses but that the wire cannot carry fails as a request.
  r = app({"action", "org.example.viewer", "quit", "@ms nothing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("error sending ActivateAction message to application: ")) << r.err;
  EXPECT_EQ(take_calls(), "");

  // Nobody owns the name and the bus cannot start it.
  r = app({"launch", "org.example.absent"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("error sending Activate message to application: ")) << r.err;
  EXPECT_NE(r.err.find("org.example.absent"), std::string::npos) << r.err;

  // A unique name is a bus name, but gives no object path.
  r = app({"launch", ":1.1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("error sending Activate message to application: ")) << r.err;

  r = app({"launch", "org.example.absent", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("error sending Open message to application: ")) << r.err;
}

TEST_F(AppBusTest, TheBusStartsTheApplication) {
  add_service("org.example.activated");
  // DBusActivatable in its desktop file, as the launcher would find it.
  desktop_file("user/applications/org.example.activated.desktop",
               "[Desktop Entry]\nType=Application\nName=Activated\nDBusActivatable=true\n"
               "Actions=quit;\n");
  EXPECT_EQ(app({"list-apps"}).out, "org.example.activated\n");

  cli::Result r = app({"launch", "org.example.activated"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(take_calls(), kIface + "Activate /org/example/activated (@a{sv} {},)\n");

  // Later requests reach the instance the bus started.
  cli::Options o;
  o.cwd = data.path();
  r = app({"launch", "org.example.activated", "doc.txt"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  r = app({"action", "org.example.activated", "quit", "int64 -5"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(take_calls(),
            kIface + "Open /org/example/activated (['file://" + data.file("doc.txt") +
                "'], @a{sv} {})\n" + kIface +
                "ActivateAction /org/example/activated ('quit', [<int64 -5>], @a{sv} {})\n");
}

TEST_F(AppBusTest, ActivationStartsAnApplicationForOpenAndActions) {
  for (std::string name : {"org.example.opener", "org.example.actor"}) add_service(name);
  cli::Options o;
  o.cwd = "/";
  cli::Result r = app({"launch", "org.example.opener", "etc/hosts"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  r = app({"action", "org.example.actor", "new-window", "'w1'"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(take_calls(),
            kIface + "Open /org/example/opener (['file:///etc/hosts'], @a{sv} {})\n" + kIface +
                "ActivateAction /org/example/actor ('new-window', [<'w1'>], @a{sv} {})\n");
}

}  // namespace
