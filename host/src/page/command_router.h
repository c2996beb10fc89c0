// Routes named commands from the embedded interface to the host's facilities.
//
// The page calls window.__MAVOLI__.invoke(cmd, args); the IPC glue (ipc.cpp) turns the script
// message into a CommandCall and hands it to the router. The router applies the permission check
// (caller window and frame, granted table, HTTP URL scope) before any handler runs, so a refused
// call never reaches a facility.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace mavoli {

// Who sent a command. Filled by the IPC glue from the web view that owns the content manager
// the message arrived on, never from anything the page says about itself.
struct CallerInfo {
  std::string window_label;  // "main", "window-2", ...
  std::string page_uri;      // the web view's current top-level URI
  bool token_valid = false;  // the per-run secret given only to the top frame matched
};

// One-shot answer to a command; may be completed later from the main thread. Calling it twice,
// or dropping it without an answer, is handled by the glue (the promise rejects with "dropped").
class CommandReply {
 public:
  virtual ~CommandReply() = default;
  virtual void resolve(const nlohmann::json& value) = 0;
  virtual void reject(const std::string& message) = 0;
};
using CommandReplyPtr = std::shared_ptr<CommandReply>;

using CommandHandler =
    std::function<void(const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply)>;

class CommandRouter {
 public:
  // A policy decides whether `caller` may run `command` with `args`; it returns an empty string
  // to allow, else the error text the page sees. Installed once by the permissions facility.
  using Policy = std::function<std::string(const CallerInfo& caller, std::string_view command,
                                           const nlohmann::json& args)>;

  void set_policy(Policy policy) { policy_ = std::move(policy); }
  void add(std::string command, CommandHandler handler) { handlers_[std::move(command)] = std::move(handler); }
  bool has(std::string_view command) const { return handlers_.contains(std::string(command)); }

  // Runs the policy, then the handler. Without a policy every call is refused: the host never
  // runs an unchecked command. A policy or handler that throws on what the page sent (text that is
  // not UTF-8, a number out of range) refuses the call; the exception never leaves here.
  void dispatch(const CallerInfo& caller, const std::string& command, const nlohmann::json& args,
                CommandReplyPtr reply) const {
    try {
      run(caller, command, args, reply);
    } catch (const std::exception&) {
      reply->reject("command " + command + " refused: its arguments could not be handled");
    }
  }

 private:
  void run(const CallerInfo& caller, const std::string& command, const nlohmann::json& args,
           const CommandReplyPtr& reply) const {
    if (!policy_) {
      reply->reject("command " + command + " not allowed");
      return;
    }
    if (std::string refusal = policy_(caller, command, args); !refusal.empty()) {
      reply->reject(refusal);
      return;
    }
    auto it = handlers_.find(command);
    if (it == handlers_.end()) {
      reply->reject("command " + command + " not supported");
      return;
    }
    it->second(caller, args, reply);
  }

  Policy policy_;
  std::unordered_map<std::string, CommandHandler> handlers_;
};

}  // namespace mavoli
