#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mavoli::service {

// One allowed move of a record's status: `action` (the word the client sends) takes a record in any of
// `from` to `to`, for a caller holding `permission` in the record's project (empty: anyone who may see it).
struct Transition {
  std::string action;
  std::vector<std::string> from;
  std::string to;
  std::string permission{};
};

// The allowed status moves of every record kind, defined by each tool when it registers. Every state change
// of a record goes through check() so an illegal move is refused the same way everywhere.
class StatusTransitions {
 public:
  struct Outcome {
    int status =
        200;  // 200 allowed; 400 unknown action for this kind; 409 not allowed from the current status
    std::string error;
    std::string next_status;
    std::string permission;  // the key the move needs
    bool allowed() const { return status == 200; }
  };

  // Defining a kind twice, or an action twice within a kind, is a programming error (std::logic_error).
  void define(const std::string& kind, std::vector<Transition> transitions);

  Outcome check(std::string_view kind, std::string_view current_status, std::string_view action) const;

  // The next status, or HttpError with the outcome's status and error.
  std::string require(std::string_view kind, std::string_view current_status, std::string_view action) const;

  // The actions offered to a record of `kind` in `current_status`, in definition order.
  std::vector<std::string> actions_from(std::string_view kind, std::string_view current_status) const;

 private:
  const std::vector<Transition>& table(std::string_view kind) const;

  std::map<std::string, std::vector<Transition>, std::less<>> tables_;
};

}  // namespace mavoli::service
