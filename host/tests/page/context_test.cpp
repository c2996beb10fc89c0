/*
 * Builds application contexts from the shipped configuration and small in-memory asset tables, and
 * checks which combinations succeed. table_of() supplies the asset lookup and png_bytes() an icon
 * that decodes. The first two tests call build_generated_context() directly. The later ones cover
 * the thread with a fixed stack size, from which a failed build has to come back as a
 * ContextBuildOutcome and not as an exception.
 */
#include "context.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <map>
#include <stdexcept>

namespace mavoli {
namespace {

std::string png_bytes(int size) {
  GObjectPtr<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
  gdk_pixbuf_fill(pixbuf.get(), 0x646cffff);
  g_autofree gchar* buffer = nullptr;
  gsize length = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &length, "png", nullptr, nullptr));
  // The length is passed because PNG data contains zero bytes. The copy is complete before
  // g_autofree releases the buffer on return.
  return std::string(buffer, length);
}

// A table that, like the real one, answers unknown paths with the page shell when it has one.
AssetLookup table_of(std::map<std::string, std::string> files) {
  // The closure owns the map, so the lookup stays usable after table_of() returns. An asset
  // carries the path it was found under, so a fallback answer shows "/index.html" and not the path
  // asked for.
  return [files = std::move(files)](std::string_view path) -> std::optional<assets::Asset> {
    auto it = files.find(std::string(path));
    if (it == files.end()) it = files.find("/index.html");
    if (it == files.end()) return std::nullopt;
    return assets::Asset{it->first, "application/octet-stream", it->second};
  };
}

TEST(GeneratedContext, BuildsFromConfigurationAndTable) {
  const Configuration& config = shipped_configuration();
  const std::string icon = config.default_icon_path;
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    bool builds;
    bool has_icon;
  };
  // Without an icon entry the icon path is answered with the page shell, and the build must still
  // succeed with no icon. Bytes stored under the icon path itself that do not decode make the
  // build fail.
  const std::vector<Case> cases = {
      {"shell and icon", {{"/index.html", "<html>"}, {icon, png_bytes(32)}}, true, true},
      {"no icon in the table", {{"/index.html", "<html>"}}, true, false},
      {"icon that is not an image", {{"/index.html", "<html>"}, {icon, "not a png"}}, false, false},
      {"empty table", {}, false, false},
      {"no page shell", {{icon, png_bytes(32)}}, false, false},
  };
  for (const auto& c : cases) {
    auto built = build_generated_context(config, table_of(c.files));
    ASSERT_EQ(built.ok(), c.builds) << c.name << (built.ok() ? "" : ": " + built.error());
    if (!built.ok()) continue;
    EXPECT_EQ(built.value()->default_window_icon != nullptr, c.has_icon) << c.name;
    EXPECT_EQ(built.value()->config.identifier, "com.mavoli.desktop");
  }
}

TEST(GeneratedContext, RefusesAnInconsistentConfiguration) {
  auto table = table_of({{"/index.html", "<html>"}});
  Configuration no_windows = shipped_configuration();
  no_windows.windows.clear();
  EXPECT_FALSE(build_generated_context(no_windows, table).ok());

  Configuration twice = shipped_configuration();
  // Appending a copy of the first window gives two windows the same label, which the error must
  // name.
  twice.windows.push_back(twice.windows.front());
  auto built = build_generated_context(twice, table);
  ASSERT_FALSE(built.ok());
  EXPECT_NE(built.error().find("\"main\" is used twice"), std::string::npos) << built.error();
}

TEST(GeneratedContext, BuildsOnItsOwnThreadWithAnEightMebibyteStack) {
  pthread_t caller = pthread_self();
  pthread_t worker{};
  size_t stack_size = 0;
  // The locals are captured by reference and read right after the call, so this relies on the
  // function having finished by then. A failed ASSERT_EQ in the lambda leaves only the lambda;
  // stack_size then stays 0 and the size check below fails too.
  bool ran = run_on_thread_with_stack(kContextThreadStackBytes, [&] {
    worker = pthread_self();
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(ran);
  EXPECT_FALSE(pthread_equal(caller, worker));
  EXPECT_EQ(stack_size, 8u * 1024 * 1024);
}

TEST(GeneratedContext, AFailureOnTheThreadComesBackAsAFailedBuild) {
  // An exception leaving a thread's own function would end the process, so it has to be caught
  // there; its what() text becomes the error.
  ContextBuildOutcome threw = build_generated_context_on_thread(
      shipped_configuration(),
      [](std::string_view) -> std::optional<assets::Asset> { throw std::runtime_error("table damaged"); });
  EXPECT_EQ(threw.kind, ContextBuildOutcome::Kind::kBuildFailed);
  EXPECT_EQ(threw.error, "table damaged");

  ContextBuildOutcome empty = build_generated_context_on_thread(shipped_configuration(), table_of({}));
  EXPECT_EQ(empty.kind, ContextBuildOutcome::Kind::kBuildFailed);
  EXPECT_NE(empty.error.find("/index.html"), std::string::npos);

  ContextBuildOutcome good =
      build_generated_context_on_thread(shipped_configuration(), table_of({{"/index.html", "<html>"}}));
  EXPECT_EQ(good.kind, ContextBuildOutcome::Kind::kBuilt);
  EXPECT_NE(good.context, nullptr);
}

}  // namespace
}  // namespace mavoli
