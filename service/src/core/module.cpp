/*
 * Collects module descriptors in one process-wide list and hands out what they contain. Each
 * ModuleRegistration inserts its descriptor; install_modules then walks the list for routes and
 * status kinds, and the lookups return pointers into the same list. An insert can shift the
 * elements they point to, so registration has to be finished first.
 */
#include "module.hpp"

#include <algorithm>
#include <stdexcept>

namespace mavoli::service {
namespace {

// The function-local static is built on first use, so registrations in different source files can
// reach it whatever order their initialisers run in.
std::vector<ModuleDescriptor>& modules() {
  static std::vector<ModuleDescriptor> list;  // filled during static initialisation, read-only afterwards
  return list;
}

}  // namespace

// Thrown while a namespace-scope constant is being initialised, these errors end the program
// through std::terminate.
ModuleRegistration::ModuleRegistration(ModuleDescriptor descriptor) {
  auto& list = modules();
  if (descriptor.name.empty() || descriptor.name == kCoreModule)
    throw std::logic_error("a module needs a name of its own");
  const auto same = [&](const ModuleDescriptor& other) { return other.name == descriptor.name; };
  if (std::any_of(list.begin(), list.end(), same))
    throw std::logic_error("two modules are called " + descriptor.name);
  // Kept in name order, so migrations and routes are applied the same way whatever the link order.
  const auto at = std::lower_bound(list.begin(), list.end(), descriptor.name,
                                   [](const ModuleDescriptor& m, const std::string& name) { return m.name < name; });
  list.insert(at, std::move(descriptor));
}

const std::vector<ModuleDescriptor>& registered_modules() {
  return modules();
}

std::unique_ptr<RouteTable> install_modules(Router& router, StatusTransitions& transitions) {
  auto table = std::make_unique<RouteTable>();
  for (const auto& module : modules()) {
    table->set_module(module.name);
    // Calling an empty std::function would throw std::bad_function_call, so a module without
    // routes is passed over.
    if (module.routes) module.routes(*table);
    for (const auto& kind : module.transitions) transitions.define(kind.kind, kind.transitions);
  }
  table->install(router);
  return table;
}

std::vector<const BadgeCounter*> all_badge_counters() {
  std::vector<const BadgeCounter*> out;
  for (const auto& module : modules()) {
    for (const auto& badge : module.badges) out.push_back(&badge);
  }
  return out;
}

std::vector<std::pair<std::string, const SearchProvider*>> all_search_providers() {
  std::vector<std::pair<std::string, const SearchProvider*>> out;
  for (const auto& module : modules()) {
    if (module.search) out.emplace_back(module.name, &module.search);
  }
  return out;
}

// If two modules declare the same reference type, the one first in name order wins. nullptr means
// that no module knows the type.
const AttachmentSource* attachment_source(std::string_view reference_type) {
  for (const auto& module : modules()) {
    for (const auto& source : module.attachments) {
      if (source.reference_type == reference_type) return &source;
    }
  }
  return nullptr;
}

}  // namespace mavoli::service
