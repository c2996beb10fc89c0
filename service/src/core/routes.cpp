/*
 * Turns declared routes into handlers on the Router. `add` compiles a path template into a regular
 * expression, its parameter names and a sample path, then checks the declaration; `install` sorts
 * the table, rejects shadowed routes and registers what is left. A request then passes through
 * `run`, which signs the caller in, reads a form, resolves ids and checks permissions before the
 * route's own handler sees it. Declaration mistakes throw std::logic_error while the table is
 * built. Routes must be added before `install`, and the table must outlive the router, whose
 * handlers point back into it.
 */
#include "routes.hpp"

#include <algorithm>
#include <regex>
#include <stdexcept>

#include "administrator_checks.hpp"
#include "http_error.hpp"
#include "permission_catalogue.hpp"
#include "session_cookie.hpp"

namespace mavoli::service {
namespace {

// The numeric order matters: `more_specific` compares these values, so the narrowest kind has to
// stay the smallest.
enum class SegmentKind { Literal = 0, Parameter = 1, Rest = 2 };

struct Segment {
  SegmentKind kind;
  std::string text;  // the literal, or the parameter's name
};

// "/x/{id}/files" becomes Literal x, Parameter id, Literal files.
std::vector<Segment> split_path(const std::string& path) {
  if (path.empty() || path.front() != '/') throw std::logic_error("route path must start with '/': " + path);
  std::vector<Segment> segments;
  std::size_t start = 1;
  // `<=` lets one more round run after a trailing slash, so "/a/" yields "a" and an empty literal
  // and stays distinct from "/a". The path "/" yields a single empty literal.
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    std::string part = path.substr(start, end - start);
    if (part.size() > 2 && part.front() == '{' && part.back() == '}') {
      std::string name = part.substr(1, part.size() - 2);
      // "{key...}" has the name "key...", which is cut to "key" and marked as Rest.
      const bool rest = name.size() > 3 && name.ends_with("...");
      if (rest) name.resize(name.size() - 3);
      segments.push_back({rest ? SegmentKind::Rest : SegmentKind::Parameter, std::move(name)});
    } else {
      // A brace left over here, as in "{}" or "a{id}", would otherwise be matched as literal text
      // and the parameter silently lost.
      if (part.find_first_of("{}") != std::string::npos)
        throw std::logic_error("route path has a malformed parameter: " + path);
      segments.push_back({SegmentKind::Literal, std::move(part)});
    }
    start = end + 1;
  }
  // Rest compiles to a pattern that also takes slashes, so segments after it would have no clear
  // start. Writing the bound as `i + 1` also avoids unsigned wrap-around.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    if (segments[i].kind == SegmentKind::Rest)
      throw std::logic_error("only the last segment may take the rest of the path: " + path);
  }
  return segments;
}

// Without the backslash a "." in a path would match any character: "a.b" has to become "a\.b".
std::string escape_literal(const std::string& text) {
  static const std::string special = R"(\^$.|?*+()[]{}-)";
  std::string out;
  for (const char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

bool is_known_key(PermissionScope scope, std::string_view key) {
  const auto catalogue = permission_catalogue();
  return std::any_of(catalogue.begin(), catalogue.end(),
                     [&](const auto& entry) { return entry.scope == scope && entry.key == key; });
}

// Routes with literal segments before routes with parameters in the same place, so /x/search is tried
// before /x/{id}.
bool more_specific(const std::vector<Segment>& a, const std::vector<Segment>& b) {
  const auto n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i].kind != b[i].kind) return a[i].kind < b[i].kind;
  }
  // When the shared segments are of the same kinds the longer path goes first. Equal shapes give
  // false both ways, as a sort comparison must.
  return a.size() > b.size();
}

// Returns nullopt when the request carries no such value; the caller turns that into a 400.
std::optional<std::string> read_id(Exchange& exchange, const IdSource& source, const ReceivedForm* form) {
  switch (source.kind) {
    case IdSource::Kind::Path:
      break;  // filled in by the caller from the named parameters
    case IdSource::Kind::Query:
      return exchange.query(source.name);
    case IdSource::Kind::Body:
      // The body of a form route was streamed into `form` and is not kept in the exchange, so this
      // has to be asked before the other two.
      if (form != nullptr) {
        if (auto value = form->field(source.name)) return value;
      } else if (exchange.request.is_multipart_form_data()) {
        if (const auto field = exchange.form_field(source.name)) return field->content;
      } else if (!exchange.body().empty()) {
        if (auto value = exchange.json().optional_string(source.name, 200)) return value;
      }
      // Reached when the body is empty or lacks the field. On a streamed PUT the exchange holds no
      // body, so a Body source ends up here as well.
      return exchange.query(source.name);
  }
  return std::nullopt;
}

}  // namespace

std::string Request::param(std::string_view name) const {
  const auto it = std::find(names_.begin(), names_.end(), name);
  if (it == names_.end()) throw std::logic_error("route has no parameter " + std::string(name));
  // Names are stored in the order of their capture groups, and group 0 is the whole match, hence
  // the + 1: in "/a/{x}/b/{y}" the name y has index 1 and group 2.
  return exchange.path_param(static_cast<std::size_t>(it - names_.begin()) + 1);
}

const RequestContext& Request::user() const {
  if (!context_) throw std::logic_error("a public route has no signed-in user");
  return *context_;
}

const OrganisationAccess& Request::organisation() const {
  if (organisation_ == nullptr) throw std::logic_error("the route resolves no organisation");
  return *organisation_;
}

const ProjectAccess& Request::project() const {
  if (project_ == nullptr) throw std::logic_error("the route resolves no project");
  return *project_;
}

// For public routes that behave differently for a signed-in caller. A loaded context is kept for
// later calls; a 401 becomes nullptr and is tried again on the next call, while other failures
// pass through.
const RequestContext* Request::optional_user() {
  if (!context_) {
    try {
      context_ = require_user(exchange);
    } catch (const HttpError& error) {
      if (error.status() != 401) throw;
      return nullptr;
    }
  }
  return &*context_;
}

ReceivedForm& Request::form() {
  if (!form_) throw std::logic_error("the route takes no form upload");
  return *form_;
}

void RouteTable::add(Route route) {
  // A later route would never reach the router, and `install` has already handed out pointers to
  // the stored entries.
  if (installed_) throw std::logic_error("routes added after the table was installed");
  if (module_.empty()) throw std::logic_error("routes must be added by a module");
  // Split before `route` is moved into the entry on the next statement.
  const auto segments = split_path(route.path);
  Entry entry{module_, std::move(route), {}, {}, {}};
  // "/projects/{projectId}/files/{key...}" gives the pattern "/projects/([^/]+)/files/(.+)" and
  // the sample "/projects/{projectId}/files/{key}/{key}".
  for (const auto& segment : segments) {
    entry.pattern += '/';
    entry.sample += '/';
    if (segment.kind == SegmentKind::Literal) {
      entry.pattern += escape_literal(segment.text);
      entry.sample += segment.text;
    } else {
      if (std::find(entry.names.begin(), entry.names.end(), segment.text) != entry.names.end())
        throw std::logic_error("route names a parameter twice: " + entry.route.path);
      entry.names.push_back(segment.text);
      entry.pattern += segment.kind == SegmentKind::Rest ? "(.+)" : "([^/]+)";
      entry.sample += "{" + segment.text + "}";
      // Two segments stand for the rest of a path, so an earlier "/files/{id}" does not count as
      // shadowing "/files/{key...}": it cannot match the longer paths.
      if (segment.kind == SegmentKind::Rest) entry.sample += "/{" + segment.text + "}";
    }
  }
  auto& r = entry.route;
  const auto has_name = [&](const char* name) {
    return std::find(entry.names.begin(), entry.names.end(), name) != entry.names.end();
  };
  // An id source stated by the route wins; these names are only the default. They are filled in
  // before `check`, which demands the ids for the organisation and project scopes.
  if (!r.organisation_id && has_name("organisationId")) r.organisation_id = IdSource::path("organisationId");
  if (!r.project_id && has_name("projectId")) r.project_id = IdSource::path("projectId");
  check(entry);
  entries_.push_back(std::move(entry));
}

void RouteTable::check(const Entry& entry) const {
  const auto& r = entry.route;
  const auto where = entry.module + ": " + r.method + " " + r.path;
  static const std::vector<std::string> methods = {"GET", "POST", "PUT", "PATCH", "DELETE"};
  if (std::find(methods.begin(), methods.end(), r.method) == methods.end())
    throw std::logic_error(where + ": unknown method");
  // Both sides are equal when both handlers are set or both are missing, so either mistake is
  // caught.
  if (!r.handler == !r.stream_handler) throw std::logic_error(where + ": needs exactly one handler");
  if (r.stream_handler && r.method != "PUT") throw std::logic_error(where + ": only a PUT may be streamed");
  if (r.form && (r.method != "POST" || r.stream_handler))
    throw std::logic_error(where + ": only a POST with a plain handler takes a form upload");
  // A wrong name would otherwise surface as a logic_error from `Request::param` on every call to
  // the route.
  for (const auto* source : {&r.organisation_id, &r.project_id}) {
    if (*source && (*source)->kind == IdSource::Kind::Path &&
        std::find(entry.names.begin(), entry.names.end(), (*source)->name) == entry.names.end())
      throw std::logic_error(where + ": no path parameter " + (*source)->name);
  }
  switch (r.scope) {
    case Scope::Public:
    case Scope::User:
      // `run` looks at these settings only under the organisation and project scopes, so here they
      // would be ignored and the route left more open than its declaration reads.
      if (!r.permission.empty() || !r.organisation_permission.empty() || r.administrators_only)
        throw std::logic_error(where + ": a permission needs an organisation or project scope");
      break;
    case Scope::Organisation:
      if (!r.organisation_id) throw std::logic_error(where + ": an organisation route needs the organisation id");
      // An empty permission is allowed and means that reaching the organisation is enough; a
      // misspelt key is refused here.
      if (!r.permission.empty() && !is_known_key(PermissionScope::Organisation, r.permission))
        throw std::logic_error(where + ": permission " + std::string(r.permission) + " is not in the catalogue");
      if (!r.organisation_permission.empty())
        throw std::logic_error(where + ": an organisation route states its key as `permission`");
      break;
    case Scope::Project:
      if (!r.project_id) throw std::logic_error(where + ": a project route needs the project id");
      if (!r.permission.empty() && !is_known_key(PermissionScope::Project, r.permission))
        throw std::logic_error(where + ": permission " + std::string(r.permission) + " is not in the catalogue");
      if (!r.organisation_permission.empty() &&
          !is_known_key(PermissionScope::Organisation, r.organisation_permission))
        throw std::logic_error(where + ": permission " + std::string(r.organisation_permission) +
                               " is not in the catalogue");
      break;
  }
}

void RouteTable::install(Router& router) {
  if (installed_) throw std::logic_error("route table installed twice");
  installed_ = true;
  // Development pages exist only on a service started for development: elsewhere they are not routes at all.
  if (!router.state().dev_endpoints) {
    std::erase_if(entries_, [](const Entry& entry) { return entry.route.development; });
  }
  // Stable, so routes of equal shape keep the order in which they were added.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return more_specific(split_path(a.route.path), split_path(b.route.path));
  });
  // With the most specific first, a route the server would never reach is one an earlier route of the same
  // method already answers: the same path again, or a pattern that takes its paths.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (entries_[j].route.method != entries_[i].route.method) continue;
      // A sample's braces satisfy "([^/]+)" but no literal, as literals cannot contain braces. So
      // "/x/{name}" is reported after "/x/{id}", while "/x/{id}" after "/x/search" is fine.
      if (std::regex_match(entries_[i].sample, std::regex(entries_[j].pattern))) {
        throw std::logic_error(entries_[i].module + ": " + entries_[i].route.method + " " + entries_[i].route.path +
                               " is shadowed by " + entries_[j].module + ": " + entries_[j].route.path);
      }
    }
  }
  for (const auto& entry : entries_) {
    // The handlers keep this address, so it is taken after the erasing and sorting above; nothing
    // may reorder or grow `entries_` from here on.
    const Entry* e = &entry;
    const auto& method = entry.route.method;
    if (entry.route.stream_handler) {
      router.put_stream(entry.pattern, [this, e](Exchange& exchange, const BodyStream& body) {
        Request request(exchange, e->route);
        run(request, *e, &body, nullptr);
      });
      continue;
    }
    if (entry.route.form) {
      router.post_form(entry.pattern, entry.route.form->max_body_bytes(),
                       [this, e](Exchange& exchange, const FormStream& body) {
                         Request request(exchange, e->route);
                         run(request, *e, nullptr, &body);
                       });
      continue;
    }
    RouteHandler handler = [this, e](Exchange& exchange) {
      Request request(exchange, e->route);
      run(request, *e, nullptr, nullptr);
    };
    // `check` admits five methods only, so the last branch is DELETE.
    if (method == "GET") router.get(entry.pattern, handler);
    else if (method == "POST") router.post(entry.pattern, handler);
    else if (method == "PUT") router.put(entry.pattern, handler);
    else if (method == "PATCH") router.patch(entry.pattern, handler);
    else router.del(entry.pattern, handler);
  }
}

// The order of the steps is part of the contract: sign-in comes before any body is read, and every
// check before the handler. A thrown HttpError becomes the answer in the router's guard.
void RouteTable::run(Request& request, const Entry& entry, const BodyStream* stream,
                     const FormStream* form) const {
  const auto& r = entry.route;
  auto& exchange = request.exchange;
  request.names_ = entry.names;
  // An absent and an empty id are both a 400. The form is looked up at the time of the call, so
  // ids resolved after `receive_form` can come from its fields.
  const auto id_of = [&](const IdSource& source) -> std::string {
    std::optional<std::string> value =
        source.kind == IdSource::Kind::Path
            ? std::optional(request.param(source.name))
            : read_id(exchange, source, request.form_ ? &*request.form_ : nullptr);
    if (!value || value->empty()) throw HttpError(400, "Missing field '" + source.name + "'");
    return *value;
  };

  if (r.development && !exchange.from_loopback())
    throw HttpError(403, "Access denied", "Development pages answer only callers on this machine");
  if (r.scope != Scope::Public) request.context_ = require_user(exchange);
  // Read before the ids are resolved, as they may be fields of the form; only signed-in callers get this far.
  if (form != nullptr) {
    request.form_.emplace(receive_form(exchange, *form, exchange.state.objects.upload_folder(), *r.form));
  }

  if (r.scope == Scope::Organisation) {
    const auto organisation_id = id_of(*r.organisation_id);
    const auto& organisation = r.reach == Reach::Visible ? require_org_visible(*request.context_, organisation_id)
                                                         : require_org_member(*request.context_, organisation_id);
    if (r.administrators_only && !organisation.is_admin)
      throw HttpError(403, "Access denied", "Only an administrator of this organisation may do this");
    if (!r.permission.empty()) require_permission(organisation, r.permission);
    // Points into `request.context_`, which therefore must not be replaced while the request runs;
    // `optional_user` assigns it only when it is empty.
    request.organisation_ = &organisation;
  }

  if (r.scope == Scope::Project) {
    const auto project_id = id_of(*r.project_id);
    // With an organisation id the project must also belong to that organisation; without one the
    // project id alone decides.
    const auto& project = r.organisation_id
                              ? require_project_member(*request.context_, id_of(*r.organisation_id), project_id)
                              : require_reachable_project(*request.context_, project_id);
    // Comes before the permission checks, so an archived project refuses writes even from its
    // administrators.
    if (r.writes) require_writable(project);
    if (r.administrators_only && !project.is_admin)
      throw HttpError(403, "Access denied", "Only a project administrator may do this");
    if (!r.permission.empty()) require_permission(project, r.permission);
    // May be null, which is an error only if the route asks for an organisation permission or its
    // handler calls `organisation()`.
    request.organisation_ = request.context_->organisation(project.organisation_id);
    if (!r.organisation_permission.empty()) {
      // Someone invited to a project can see the owning organisation without belonging to it, so
      // finding it in the context is not enough.
      if (request.organisation_ == nullptr || !request.organisation_->is_member)
        throw HttpError(403, "Access denied", "You are not a member of the organisation that owns this project");
      require_permission(*request.organisation_, r.organisation_permission);
    }
    request.project_ = &project;
  }

  if (stream != nullptr) {
    r.stream_handler(request, *stream);
  } else {
    r.handler(request);
  }
}

// Before `install` this lists routes in the order added; afterwards in matching order, without
// development routes if those are switched off.
std::vector<RouteInfo> RouteTable::routes() const {
  std::vector<RouteInfo> out;
  for (const auto& entry : entries_) {
    const auto& r = entry.route;
    out.push_back({entry.module, r.method, r.path, r.scope, std::string(r.permission), r.writes});
  }
  return out;
}

}  // namespace mavoli::service
