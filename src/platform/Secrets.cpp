/*
 * Seals short texts with libsodium's secretbox into one line of prefixed base64 and opens them
 * again. Protect and Unprotect get the key through LoadKey, which reads the key file, or makes it
 * when there is none, and keeps the key in the object until the destructor wipes it. A failed load
 * is not remembered, so the next call tries again.
 */
#include "platform/Secrets.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/DataFolder.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

namespace plova {

namespace {

static_assert(crypto_secretbox_KEYBYTES == 32, "the key file holds 32 bytes");
// Less the terminating NUL that sizeof counts: 13 characters.
constexpr size_t kPrefixLength = sizeof(kSealedPrefix) - 1;
constexpr int kBase64Variant = sodium_base64_VARIANT_ORIGINAL;

bool SodiumReady() {
  static std::once_flag once;
  static bool ready = false;
  // sodium_init gives 0 the first time and 1 when the library was already set up; only a negative
  // result is a failure, and it then stands for the whole process.
  std::call_once(once, [] { ready = sodium_init() >= 0; });
  return ready;
}

enum class KeyRead { Ok, Missing, Refused };

KeyRead ReadKeyFile(const std::string& path, std::array<uint8_t, 32>& key) {
  // O_NOFOLLOW refuses a link; O_NONBLOCK keeps a planted FIFO from hanging us.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // Only a name that does not exist lets LoadKey make a new key. Any other failure, such as ELOOP
  // for a link, must not lead to one.
  if (!fd.IsOpen()) return errno == ENOENT ? KeyRead::Missing : KeyRead::Refused;
  struct stat st;
  // The checks go through the open descriptor, so they hold for the very file that is read, even
  // if the path is changed meanwhile.
  bool ok = fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            st.st_size == static_cast<off_t>(key.size()) && ReadAll(fd.get(), key.data(), key.size());
  // A key file of ours that others can reach is narrowed, not refused: 0644 & 077 is 044, so it
  // becomes 0600.
  if (ok && (st.st_mode & 077) != 0) ok = fchmod(fd.get(), 0600) == 0;
  if (!ok) sodium_memzero(key.data(), key.size());
  return ok ? KeyRead::Ok : KeyRead::Refused;
}

// Makes a new key file without ever replacing one: the key is written to a temporary file and
// linked into place, which fails if another process made the key first.
enum class KeyMake { Made, Exists, Failed };

KeyMake MakeKeyFile(const std::string& path, std::array<uint8_t, 32>& key) {
  randombytes_buf(key.data(), key.size());
  // Beside the final name, because a hard link cannot cross file systems. mkostemp writes the
  // random letters into temp itself, which link and unlink then use.
  std::string temp = path + ".XXXXXX";
  UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.IsOpen()) return KeyMake::Failed;
  // Flushed before the link, so that the final name does not appear ahead of the key's bytes on
  // the disk.
  bool ok = fchmod(fd.get(), 0600) == 0 && WriteAll(fd.get(), key.data(), key.size()) && fsync(fd.get()) == 0;
  if (!fd.Close()) ok = false;
  KeyMake result = KeyMake::Failed;
  if (ok) {
    if (link(temp.c_str(), path.c_str()) == 0) {
      result = KeyMake::Made;
    } else if (errno == EEXIST) {
      result = KeyMake::Exists;
    }
  }
  // After a successful link the file lives on under path; otherwise this removes it altogether.
  unlink(temp.c_str());
  // A key that did not get into place must not be used: what it sealed could not be opened by the
  // next run.
  if (result != KeyMake::Made) sodium_memzero(key.data(), key.size());
  return result;
}

}  // namespace

SecretStore::SecretStore(std::string keyFolder) : folder_(std::move(keyFolder)) {}

SecretStore::~SecretStore() { sodium_memzero(key_.data(), key_.size()); }

std::string SecretStore::DefaultKeyFolder() { return PerUserFolder(); }

bool SecretStore::IsProtected(const std::string& entry) {
  // compare clips the range to the entry's end, so an entry shorter than the prefix is simply
  // unequal.
  return entry.compare(0, kPrefixLength, kSealedPrefix) == 0;
}

bool SecretStore::LoadKey() {
  if (loaded_) return true;
  if (!SodiumReady() || folder_.empty() || !MakeFolders(folder_, 0700)) return false;
  struct stat st;
  if (stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(folder_.c_str(), 0700) != 0) return false;
  std::string path = JoinPath(folder_, "secret.key");
  // The second round is for a lost race: the file is missing, another process links its key first,
  // and the next read picks that key up.
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (ReadKeyFile(path, key_)) {
      case KeyRead::Ok:
        return loaded_ = true;
      case KeyRead::Refused:
        return false;
      case KeyRead::Missing:
        break;
    }
    switch (MakeKeyFile(path, key_)) {
      case KeyMake::Made:
        return loaded_ = true;
      case KeyMake::Exists:
        continue;  // another copy made it a moment ago: read that one
      case KeyMake::Failed:
        return false;
    }
  }
  return false;
}

bool SecretStore::KeyAvailable() { return LoadKey(); }

std::string SecretStore::Protect(const std::string& plain) {
  if (!LoadKey()) return std::string();
  // Layout: 24 bytes of nonce, 16 of MAC, then the ciphertext, as long as plain. Five characters
  // give 45 bytes, 60 in base64 and 73 with the prefix.
  std::vector<uint8_t> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  uint8_t* nonce = sealed.data();
  // A nonce must not repeat under one key; a fresh random one also makes equal texts seal
  // differently.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  if (crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                            reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), nonce,
                            key_.data()) != 0) {
    return std::string();
  }
  std::string text(sodium_base64_encoded_len(sealed.size(), kBase64Variant), '\0');
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kBase64Variant);
  // The encoded length includes a NUL, which must not end up in the entry.
  text.resize(std::strlen(text.c_str()));
  return kSealedPrefix + text;
}

std::optional<std::string> SecretStore::Unprotect(const std::string& entry) {
  if (!IsProtected(entry)) return entry;
  const char* b64 = entry.data() + kPrefixLength;
  size_t b64Length = entry.size() - kPrefixLength;
  // Four characters decode to three bytes; the extra 3 cover an incomplete last group.
  std::vector<uint8_t> sealed(b64Length / 4 * 3 + 3);
  size_t sealedLength = 0;
  const char* end = nullptr;
  // Decoding stops at the first character outside the alphabet without failing, so end is compared
  // to refuse trailing text.
  if (sodium_base642bin(sealed.data(), sealed.size(), b64, b64Length, nullptr, &sealedLength, &end,
                        kBase64Variant) != 0 ||
      end != b64 + b64Length) {
    return std::nullopt;
  }
  constexpr size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // The length test comes first: it keeps the subtraction below from wrapping, and an entry too
  // short to open does not cause a key to be made. Exactly 40 bytes is a sealed empty text.
  if (sealedLength < kOverhead || !LoadKey()) return std::nullopt;
  std::string plain(sealedLength - kOverhead, '\0');
  if (crypto_secretbox_open_easy(
          reinterpret_cast<uint8_t*>(plain.data()), sealed.data() + crypto_secretbox_NONCEBYTES,
          sealedLength - crypto_secretbox_NONCEBYTES, sealed.data(), key_.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace plova
