// Development pages that show what the service would have sent by e-mail or SMS. Verification and reset codes
// are read here, so the pages answer only callers on this machine.

#include "core/html_text.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"

namespace mavoli::service::tools::dev_outbox {
namespace {

std::vector<OutboxMessage> messages_for(Exchange& exchange) {
  auto to = exchange.query("to");
  if (to && to->empty()) to.reset();
  return exchange.state.outbox.list(exchange.db(), to);
}

void outbox_json(Request& request) {
  auto& exchange = request.exchange;
  nlohmann::json list = nlohmann::json::array();
  for (const auto& message : messages_for(exchange)) {
    list.push_back({{"id", message.id},
                    {"channel", message.channel},
                    {"to", message.to},
                    {"subject", message.subject},
                    {"body", message.body},
                    {"createdAt", message.created_at}});
  }
  reply_json(exchange.response, 200, list);
}

void outbox_page(Request& request) {
  auto& exchange = request.exchange;
  const auto messages = messages_for(exchange);
  std::string page =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Outbox | Mavoli local "
      "service</title>"
      "<style>body{font:14px system-ui,sans-serif;margin:2rem}table{border-collapse:collapse;width:100%}"
      "td,th{border:1px solid #ccc;padding:.4rem;text-align:left;vertical-align:top}"
      "pre{white-space:pre-wrap;margin:0}</style></head><body><h1>Outbox</h1>";
  if (messages.empty()) {
    page += "<p>No messages.</p>";
  } else {
    page +=
        "<table><thead><tr><th>#</th><th>Sent</th><th>Channel</th><th>To</th><th>Subject</th><th>Body</th>"
        "</tr></thead><tbody>";
    for (const auto& message : messages) {
      page += "<tr><td>" + std::to_string(message.id) + "</td><td>" + html_escape(message.created_at) +
              "</td><td>" + html_escape(message.channel) + "</td><td>" + html_escape(message.to) +
              "</td><td>" + html_escape(message.subject) + "</td><td><pre>" + html_escape(message.body) +
              "</pre></td></tr>";
    }
    page += "</tbody></table>";
  }
  page += "</body></html>";
  exchange.response.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  exchange.response.set_header("Cache-Control", "no-store");
  exchange.response.set_content(page, "text/html; charset=utf-8");
}

void declare_routes(RouteTable& routes) {
  // Verification and reset codes can be read here: development routes, served only when the service was
  // started for development (--dev-endpoints, or with the demonstration data).
  routes.add({.method = "GET", .path = "/dev/outbox", .scope = Scope::Public, .development = true,
              .handler = outbox_page});
  routes.add({.method = "GET", .path = "/dev/outbox.json", .scope = Scope::Public, .development = true,
              .handler = outbox_json});
}

const ModuleRegistration registered{{.name = "dev_outbox", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::dev_outbox
