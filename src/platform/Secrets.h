#pragma once
// Per-user protection of stored passwords: an entry is sealed with a random key that lives in the
// user's own configuration folder, never beside the program, so a copied program folder carries no
// readable password.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace plova {

inline constexpr char kSealedPrefix[] = "PLOVA-SEALED:";

class SecretStore {
 public:
  // keyFolder holds "secret.key"; it is made (mode 0700) together with the key (mode 0600) on
  // first use.
  explicit SecretStore(std::string keyFolder);
  ~SecretStore();
  SecretStore(const SecretStore&) = delete;
  SecretStore& operator=(const SecretStore&) = delete;

  // The per-user folder the program's key lives in ($XDG_CONFIG_HOME/plova/); empty when unknown.
  static std::string DefaultKeyFolder();

  // True when entry carries the "PLOVA-SEALED:" prefix.
  static bool IsProtected(const std::string& entry);

  // plain sealed as "PLOVA-SEALED:" + base64(nonce || box): one line, no line break. Empty when
  // no key can be had (see KeyAvailable), so a password is never written out in plain text.
  std::string Protect(const std::string& plain);

  // The plain text of a sealed entry; an entry without the prefix (a plain entry of an older file)
  // as it is. std::nullopt when a sealed entry does not open: another key, damaged, or no key.
  std::optional<std::string> Unprotect(const std::string& entry);

  // True when the key could be read or made. A key file that is a link, not a regular file, not
  // ours or not exactly 32 bytes is refused and never replaced.
  bool KeyAvailable();

 private:
  bool LoadKey();

  std::string folder_;
  bool loaded_ = false;
  std::array<uint8_t, 32> key_{};
};

}  // namespace plova
