/*
 * Keeps one table of allowed status moves per record kind and answers questions about it. Tools
 * fill the tables through define(), which must happen before a kind is queried. check() makes the
 * decision, and require() turns a refusal into an HttpError.
 */
#include "status_transitions.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "http_error.hpp"

namespace mavoli::service {

// Both duplicate checks come before the table is stored, so a throw leaves the existing tables
// unchanged.
void StatusTransitions::define(const std::string& kind, std::vector<Transition> transitions) {
  if (tables_.contains(kind)) throw std::logic_error("status transitions defined twice for " + kind);
  std::set<std::string> actions;
  for (const auto& transition : transitions) {
    if (!actions.insert(transition.action).second) {
      throw std::logic_error("action " + transition.action + " defined twice for " + kind);
    }
  }
  tables_.emplace(kind, std::move(transitions));
}

// An undefined kind is a programming error and throws, unlike an unknown action, which check()
// reports as 400.
const std::vector<Transition>& StatusTransitions::table(std::string_view kind) const {
  const auto it = tables_.find(kind);
  if (it == tables_.end()) throw std::logic_error("no status transitions defined for " + std::string(kind));
  return it->second;
}

StatusTransitions::Outcome StatusTransitions::check(std::string_view kind, std::string_view current_status,
                                                    std::string_view action) const {
  const auto& transitions = table(kind);
  const auto it = std::find_if(transitions.begin(), transitions.end(),
                               [&](const Transition& transition) { return transition.action == action; });
  if (it == transitions.end()) return {400, "Unknown action '" + std::string(action) + "'", {}};
  // If "close" is defined only from "open", then closing a "draft" record gives 409, while "open"
  // gives 200 with the target status and the required permission.
  if (std::find(it->from.begin(), it->from.end(), current_status) == it->from.end()) {
    return {409, "Cannot " + std::string(action) + " a record that is " + std::string(current_status), {}};
  }
  return {200, {}, it->to, it->permission};
}

// The permission is dropped here, so a caller that must enforce it needs check().
std::string StatusTransitions::require(std::string_view kind, std::string_view current_status,
                                       std::string_view action) const {
  auto outcome = check(kind, current_status, action);
  if (!outcome.allowed()) throw HttpError(outcome.status, outcome.error);
  return outcome.next_status;
}

// Permissions are not considered, so the list can include actions this user may not perform.
std::vector<std::string> StatusTransitions::actions_from(std::string_view kind,
                                                         std::string_view current_status) const {
  std::vector<std::string> actions;
  for (const auto& transition : table(kind)) {
    if (std::find(transition.from.begin(), transition.from.end(), current_status) != transition.from.end()) {
      actions.push_back(transition.action);
    }
  }
  return actions;
}

}  // namespace mavoli::service
