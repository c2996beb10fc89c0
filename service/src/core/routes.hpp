#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form_upload.hpp"
#include "request_context.hpp"
#include "router.hpp"

namespace mavoli::service {

// Who may call a route at all. Every route but a public one needs a session; an organisation route also
// needs the organisation, a project route the project, both resolved before the handler runs.
enum class Scope { Public, User, Organisation, Project };

// For organisation routes: whether the caller must belong to the organisation, or may also see it through
// one of its projects (holding nothing in it then).
enum class Reach { Member, Visible };

// Where the organisation or project id of a route is read: a named path parameter, a field of the JSON body
// (or of the form, for uploads), or the query.
struct IdSource {
  enum class Kind { Path, Body, Query };
  Kind kind = Kind::Path;
  std::string name;

  static IdSource path(std::string name) { return {Kind::Path, std::move(name)}; }
  static IdSource body(std::string name) { return {Kind::Body, std::move(name)}; }
  static IdSource query(std::string name) { return {Kind::Query, std::move(name)}; }
};

class Request;
using Handler = std::function<void(Request&)>;
using StreamHandler = std::function<void(Request&, const BodyStream&)>;

// One route as a module declares it. Secure by default: a route is for signed-in users unless it says
// Public; the router checks the scope, the membership, the permission key and, for a writing project route,
// that the project is not archived, before the handler sees the request.
struct Route {
  std::string method;  // GET, POST, PUT, PATCH, DELETE
  // "/api/project/{organisationId}/{projectId}/layout": each {name} is one path segment, a trailing
  // {name...} the rest of the path.
  std::string path;
  Scope scope = Scope::User;
  // The key needed where the route acts (organisation or project); empty when belonging is enough.
  std::string_view permission{};
  // For a project route: a key needed in the organisation that owns the project (deleting a project).
  std::string_view organisation_permission{};
  bool writes = false;
  Reach reach = Reach::Member;
  // Only an administrator of the organisation (or, for a project route, of the project) may call it:
  // for the operations that appoint administrators, which no template key grants.
  bool administrators_only = false;
  // A development page (the outbox, the stand-in provider sign-in): served only with --dev-endpoints, and
  // only to callers on this machine.
  bool development = false;
  // A POST taking a multipart/form-data upload, read as it arrives within these limits after the session
  // check and before the organisation or project is resolved (its id may be a field of the form); the
  // handler finds it in `request.form()`.
  std::optional<FormLimits> form;
  std::optional<IdSource> organisation_id;  // default: the path parameter "organisationId", if any
  std::optional<IdSource> project_id;       // default: the path parameter "projectId", if any
  Handler handler;
  StreamHandler stream_handler;  // instead of `handler`: a PUT whose body is not held in memory
};

// What a handler receives: the exchange, and what the router resolved for it.
class Request {
 public:
  Request(Exchange& exchange, const Route& route) : exchange(exchange), route_(route) {}

  Exchange& exchange;

  // A named path parameter ("projectId"); std::logic_error for a name the route does not have.
  std::string param(std::string_view name) const;
  JsonBody json() const { return exchange.json(); }
  Connection& db() { return exchange.db(); }
  httplib::Response& response() { return exchange.response; }
  std::optional<std::string> query(const std::string& key) const { return exchange.query(key); }

  bool signed_in() const { return context_.has_value(); }
  // The signed-in caller (not for public routes: std::logic_error there).
  const RequestContext& user() const;
  const OrganisationAccess& organisation() const;
  const ProjectAccess& project() const;

  // Reads the caller's session, if any (public routes that answer differently to a signed-in caller).
  const RequestContext* optional_user();

  // The form upload of a route declared with `form` (std::logic_error for any other route).
  ReceivedForm& form();

 private:
  friend class RouteTable;
  const Route& route_;
  std::vector<std::string> names_;
  std::optional<RequestContext> context_;
  const OrganisationAccess* organisation_ = nullptr;
  const ProjectAccess* project_ = nullptr;
  std::optional<ReceivedForm> form_;
};

// A route as registered, for the sweeps that call every route.
struct RouteInfo {
  std::string module;
  std::string method;
  std::string path;
  Scope scope;
  std::string permission;
  bool writes;
};

// Collects every module's routes, refuses a table that could not work as written (a duplicate or shadowed
// route, a permission key the catalogue lacks, a scope without its id) with std::logic_error at start, and
// installs the routes most specific first.
class RouteTable {
 public:
  void set_module(std::string module) { module_ = std::move(module); }
  void add(Route route);

  // Checks the whole table and installs it on the router.
  void install(Router& router);

  std::vector<RouteInfo> routes() const;

 private:
  struct Entry {
    std::string module;
    Route route;
    std::vector<std::string> names;  // path parameter names, in order
    std::string pattern;             // the regular expression the server matches
    std::string sample;              // a path this route answers, with every parameter filled in
  };
  void check(const Entry& entry) const;
  void run(Request& request, const Entry& entry, const BodyStream* stream, const FormStream* form) const;

  std::string module_;
  std::vector<Entry> entries_;
  bool installed_ = false;
};

}  // namespace mavoli::service
