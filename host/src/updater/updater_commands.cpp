/*
 * Binds four router commands to one shared Updater and turns its callbacks into JSON. Each handler
 * passes the updater a callback that resolves or rejects the reply, and the two downloading
 * commands add progress events for the calling window. The handlers hold the lasting references to
 * the updater, so it lives as long as they do.
 */
#include "updater_commands.h"

#include <memory>

namespace mavoli {
namespace {

// A release without a date gets an explicit null, so the "date" key is always present.
nlohmann::json release_json(const Release& release, const std::string& running_version) {
  return {{"version", release.version},
          {"currentVersion", running_version},
          {"body", release.notes},
          {"date", release.date ? nlohmann::json(*release.date) : nlohmann::json(nullptr)}};
}

// Progress goes to the calling window only, in the shape the interface's update store reads.
UpdateProgress progress_events_to(const UpdaterHooks& hooks, const std::string& window_label) {
  // Captures the hook and the label by value, because the callbacks outlive the command call.
  // Without a hook the events are dropped and the update still runs.
  auto emit = [emit_to_window = hooks.emit_to_window, window_label](nlohmann::json payload) {
    if (emit_to_window) emit_to_window(window_label, kDownloadProgressEvent, payload);
  };
  return UpdateProgress{
      [emit](std::uint64_t content_length) {
        // A package of 1048576 bytes gives {"event":"Started","data":{"contentLength":1048576}}; a
        // length of 0 means the server did not announce one.
        emit({{"event", "Started"}, {"data", {{"contentLength", content_length}}}});
      },
      [emit](std::uint64_t chunk_length) {
        emit({{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}});
      },
      [emit] {
        // Carries no "data" key, unlike the other two events.
        emit({{"event", "Finished"}});
      },
  };
}

StatusCallback answer_with_null(CommandReplyPtr reply) {
  return [reply = std::move(reply)](Status status) {
    if (status) {
      reply->resolve(nullptr);
    } else {
      reply->reject(status.error());
    }
  };
}

}  // namespace

Status install_updater(CommandRouter& router, UpdaterSettings settings, UpdaterHooks hooks,
                       PackageInstaller installer) {
  auto created = Updater::create(std::move(settings), std::move(installer));
  if (!created) return Failure{created.error()};
  std::shared_ptr<Updater> updater = created.value();

  router.add("updater.check", [updater](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
    // Copies the version string instead of capturing the updater, so a pending check does not keep
    // the updater alive.
    updater->check([running = updater->running_version(), reply](Expected<std::optional<Release>> release) {
      if (!release) return reply->reject(release.error());
      // Null tells the interface that there is nothing to install; a failed check is rejected
      // above instead.
      if (!release.value()) return reply->resolve(nullptr);
      reply->resolve(release_json(*release.value(), running));
    });
  });
  router.add("updater.download_and_install",
             [updater, hooks](const CallerInfo& caller, const nlohmann::json&, CommandReplyPtr reply) {
               updater->download_and_install(progress_events_to(hooks, caller.window_label),
                                             answer_with_null(std::move(reply)));
             });
  router.add("updater.download", [updater, hooks](const CallerInfo& caller, const nlohmann::json&,
                                                  CommandReplyPtr reply) {
    updater->download(progress_events_to(hooks, caller.window_label), answer_with_null(std::move(reply)));
  });
  router.add("updater.install", [updater](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
    updater->install(answer_with_null(std::move(reply)));
  });
  return {};
}

}  // namespace mavoli
