/*
 * Opens the stores in the order they depend on each other: the data directory, the signing key in
 * it, then the database and the stores built on it, and last the accounts. A failure at any step,
 * including an exception from a constructor, comes back as a refusal.
 */
#include "service.h"

namespace vx::devserver {

// Members are initialised in the order the class declares them, so `db` and `clock` must stay
// declared before the stores that take them.
Service::Service(const ServiceSettings& s, UrlSigner url_signer)
    : settings(s),
      db((s.data_dir / "devserver.db").string()),
      users(db),
      sessions(db, clock, s.tokens),
      device_codes(db, clock, s.device),
      files(db, clock),
      blobs(s.data_dir),
      signer(std::move(url_signer)) {}

Outcome<std::unique_ptr<Service>> Service::open(const ServiceSettings& settings) {
  using Opened = Outcome<std::unique_ptr<Service>>;
  std::error_code error;
  // An existing directory is not an error, so a restart reuses its data.
  std::filesystem::create_directories(settings.data_dir, error);
  if (error)
    return Opened::refused("cannot create " + settings.data_dir.string());
  auto signer = UrlSigner::load_or_create(settings.data_dir / "signing.key", settings.url_ttl_secs);
  if (!signer.ok())
    return Opened::refused(signer.reason());
  std::unique_ptr<Service> service;
  try {
    service.reset(new Service(settings, signer.value()));
  } catch (const std::exception& e) {
    return Opened::refused(e.what());
  }
  for (const auto& u : settings.users) {
    auto made = service->users.ensure(u.email, u.name, u.practice_name);
    if (!made.ok())
      return Opened::refused("--user " + u.email + ": " + made.reason());
  }
  // The demo account is made just when no user was configured and the database holds none.
  if (settings.users.empty() && service->users.all().empty()) {
    auto made = service->users.create(kDemoEmail, kDemoName, std::nullopt);
    if (!made.ok())
      return Opened::refused(made.reason());
  }
  return Opened(std::move(service));
}

std::optional<User> Service::auto_approve_user() {
  if (!settings.users.empty())
    return users.by_email(settings.users.front().email);
  // Without configured users the demo account comes first, then the first one stored.
  if (auto demo = users.by_email(kDemoEmail))
    return demo;
  auto all = users.all();
  if (all.empty())
    return std::nullopt;
  return all.front();
}

}  // namespace vx::devserver
