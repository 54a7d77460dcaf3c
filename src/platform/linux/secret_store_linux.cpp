// The Secret Service (gnome-keyring, KeePassXC, ...) reached through libsecret.
// Items carry the attributes "service" and "account", so entries of distinct
// pairs stay apart, and other Secret Service clients (secret-tool) find them.
#include <libsecret/secret.h>

#include <string>

#include "platform/secret_store.h"

namespace vx::platform {
namespace {

const SecretSchema* entry_schema() {
  // Built once, on first use. Zeroing it first leaves a null name after the two attributes, which
  // is how libsecret finds the end of the list.
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "com.vellumox.Credential";
    // Match on the two attributes alone: items written by other clients
    // (older versions, secret-tool) carry no schema name of ours.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// Takes `error` over and frees it, but only after the result was built from its message. A null
// `error` is accepted.
SecretError other_error(GError* error) {
  SecretError e{SecretError::Kind::Other, error != nullptr ? error->message : "unknown failure"};
  g_clear_error(&error);
  return e;
}

struct HashTableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ItemListDeleter {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
struct ValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ObjectDeleter {
  void operator()(void* object) const { g_object_unref(object); }
};

// A handle on one service and account pair. It holds names and a connection, not the secret, so
// each call asks the Secret Service afresh.
class LinuxSecretEntry final : public SecretEntry {
 public:
  LinuxSecretEntry(SecretService* service, std::string service_name, std::string account)
      : service_(service), service_name_(std::move(service_name)), account_(std::move(account)) {}

  Result<std::string, SecretError> read() override {
    const auto attributes = attributes_table();
    GError* error = nullptr;
    // SECRET_SEARCH_ALL is what makes duplicates visible; without it the search stops at one match
    // and the Ambiguous case could not be told. LOAD_SECRETS fetches the values along with the
    // items.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                      SECRET_SEARCH_LOAD_SECRETS);
    std::unique_ptr<GList, ItemListDeleter> items(secret_service_search_sync(
        service_.get(), entry_schema(), attributes.get(), flags, nullptr, &error));
    // The error has to be looked at first, because an empty result is a null list too.
    if (error != nullptr) {
      return err(other_error(error));
    }
    const auto count = g_list_length(items.get());
    if (count == 0) {
      return err(SecretError{SecretError::Kind::NoEntry, "no matching entry"});
    }
    if (count > 1) {
      return err(SecretError{SecretError::Kind::Ambiguous, "several entries match"});
    }
    // The item stays owned by the list, while the value is a reference of its own that must be
    // released.
    std::unique_ptr<SecretValue, ValueDeleter> value(
        secret_item_get_secret(static_cast<SecretItem*>(items->data)));
    // An item that is still locked after the search has no loaded secret.
    if (value == nullptr) {
      return err(SecretError{SecretError::Kind::Other, "the entry is locked"});
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // The length is passed on because a secret may contain zero bytes.
    return std::string(bytes, length);
  }

  Result<void, SecretError> write(std::string_view secret) override {
    const auto attributes = attributes_table();
    // The label is only for people looking through their keyring; searches go by the attributes.
    const std::string label = "Vellumox Sync: " + service_name_ + " / " + account_;
    std::unique_ptr<SecretValue, ValueDeleter> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* error = nullptr;
    // An item in the default collection with the same attributes is updated, so writing twice does
    // not add a second one there.
    if (!secret_service_store_sync(service_.get(), entry_schema(), attributes.get(),
                                   SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                   &error)) {
      return err(other_error(error));
    }
    return {};
  }

  Result<void, SecretError> erase() override {
    const auto attributes = attributes_table();
    GError* error = nullptr;
    // False means either a failure or that nothing was removed; only `error` tells the two apart.
    if (secret_service_clear_sync(service_.get(), entry_schema(), attributes.get(), nullptr,
                                  &error)) {
      return {};
    }
    if (error != nullptr) {
      return err(other_error(error));
    }
    return err(SecretError{SecretError::Kind::NoEntry, "no matching entry"});
  }

 private:
  // The table borrows the name strings, which outlive every call.
  std::unique_ptr<GHashTable, HashTableDeleter> attributes_table() const {
    // Made without destroy functions, so freeing the table leaves the keys and values alone. The
    // casts below only satisfy the untyped pointer parameters.
    std::unique_ptr<GHashTable, HashTableDeleter> table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"),
                        const_cast<char*>(service_name_.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("account"),
                        const_cast<char*>(account_.c_str()));
    return table;
  }

  // Owns the reference that LinuxSecretStore::open() obtained.
  std::unique_ptr<SecretService, ObjectDeleter> service_;
  std::string service_name_;
  std::string account_;
};

// Names travel as C strings, so one with a zero byte inside, such as "ab", zero, "c", would be cut
// to "ab" and reach another pair's entry. The Secret Service is spoken to over D-Bus, whose
// strings must be UTF-8.
bool usable_name(std::string_view name) {
  return !name.empty() && name.find('\0') == std::string_view::npos &&
         g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
}

class LinuxSecretStore final : public SecretStore {
 public:
  // Success says that the service answered, not that an entry exists; a missing one shows up as
  // NoEntry in read() or erase().
  Result<std::unique_ptr<SecretEntry>, SecretError> open(std::string_view service,
                                                         std::string_view account) override {
    if (!usable_name(service) || !usable_name(account)) {
      return err(SecretError{SecretError::Kind::Other,
                             "service and account names must be non-empty UTF-8 text"});
    }
    GError* error = nullptr;
    // Asks for the session used to transfer secrets right away, so a failure to set it up is
    // reported here rather than by the first read or write.
    const auto flags = static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION);
    SecretService* connection = secret_service_get_sync(flags, nullptr, &error);
    if (connection == nullptr) {
      return err(other_error(error));
    }
    return std::unique_ptr<SecretEntry>(
        new LinuxSecretEntry(connection, std::string(service), std::string(account)));
  }
};

}  // namespace

// Connects to nothing yet; that happens in open().
std::shared_ptr<SecretStore> make_user_secret_store() {
  return std::make_shared<LinuxSecretStore>();
}

}  // namespace vx::platform
