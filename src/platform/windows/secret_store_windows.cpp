// The Windows Credential Manager: one generic credential per (service,
// account), named "{service}/{account}", kept for this user on this machine.
#include <windows.h>
// after windows.h
#include <wincred.h>

#include "platform/secret_store.h"
#include "platform/windows/wide_text.h"
#include "text/utf8.h"

namespace vx::platform {
namespace {

// Keeps a missing credential apart from real failures, so that callers can treat it as an ordinary
// case.
SecretError store_error(DWORD code) {
  if (code == ERROR_NOT_FOUND) {
    return {SecretError::Kind::NoEntry, "no credential is stored under this name"};
  }
  return {SecretError::Kind::Other, "Credential Manager: " + windows::error_text(code)};
}

class CredentialEntry final : public SecretEntry {
 public:
  CredentialEntry(std::wstring target, std::wstring user)
      : target_(std::move(target)), user_(std::move(user)) {}

  // The blob is copied by its stored size, so a secret may contain zero bytes and needs no
  // terminator.
  Result<std::string, SecretError> read() override {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target_.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      return err(store_error(GetLastError()));
    }
    std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob),
                       credential->CredentialBlobSize);
    // The wipe has to come after the copy and before CredFree, once the buffer may no longer be
    // touched. The returned string is a separate copy and stays in memory with the caller.
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return secret;
  }

  // Creates the credential or replaces the one stored under the same target. A secret over the
  // size limit is refused before anything is written, so an earlier one stays in place.
  Result<void, SecretError> write(std::string_view secret) override {
    // MinGW's header still gives 512 bytes as the limit, and Wine keeps any
    // size, so the limit of current Windows is enforced here.
    if (secret.size() > kCredentialManagerMaxSecretBytes) {
      return err(SecretError{SecretError::Kind::Other,
                             "Credential Manager: the secret has " + std::to_string(secret.size()) +
                                 " bytes, more than the " +
                                 std::to_string(kCredentialManagerMaxSecretBytes) + " it keeps"});
    }
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target_.data();
    credential.UserName = user_.data();
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    // The structure wants a mutable pointer, but CredWriteW only reads the bytes, so casting const
    // away changes nothing in the caller's secret.
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0)) {
      return err(store_error(GetLastError()));
    }
    return {};
  }

  // Erasing a credential that does not exist is reported as NoEntry, not as success.
  Result<void, SecretError> erase() override {
    if (!CredDeleteW(target_.c_str(), CRED_TYPE_GENERIC, 0)) {
      return err(store_error(GetLastError()));
    }
    return {};
  }

 private:
  // The key that read, write and erase share; the user name is only stored along with the secret
  // and plays no part in finding it.
  std::wstring target_;
  std::wstring user_;
};

class CredentialStore final : public SecretStore {
 public:
  // Only builds the entry and does not ask the Credential Manager, so a missing credential first
  // shows when the entry is read or erased. Service "mail" and account "ann" give the target
  // "mail/ann".
  Result<std::unique_ptr<SecretEntry>, SecretError> open(std::string_view service,
                                                         std::string_view account) override {
    if (service.empty() || account.empty() || !is_valid_utf8(service) || !is_valid_utf8(account)) {
      return err(SecretError{SecretError::Kind::Other,
                             "Credential Manager: the service and account names must be "
                             "non-empty UTF-8"});
    }
    std::wstring target = windows::to_wide(service) + L"/" + windows::to_wide(account);
    return std::unique_ptr<SecretEntry>(
        std::make_unique<CredentialEntry>(std::move(target), windows::to_wide(account)));
  }
};

}  // namespace

std::shared_ptr<SecretStore> make_user_secret_store() {
  return std::make_shared<CredentialStore>();
}

}  // namespace vx::platform
