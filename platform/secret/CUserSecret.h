#pragma once
#include <string>

// Values only this user account can read back, such as a remembered password. The key is
// 32 random bytes in "<folder>/secret.key", a regular file of mode 0600 that this user owns,
// made on the first Protect (the folder, made with mode 0700 when missing, is
// "$XDG_CONFIG_HOME/quelvaris", else "~/.config/quelvaris"). A value is sealed with
// XChaCha20-Poly1305 under a fresh random nonce and kept as the lowercase hexadecimal digits
// of the nonce (24 bytes) and the ciphertext (the text and a 16-byte tag). Stateless: each
// call reads the key file anew and wipes the key after use; any thread, any process.
class CUserSecret
{
public:
    static constexpr const char* c_FolderName = "quelvaris";
    static constexpr const char* c_KeyFileName = "secret.key";

    // The key's folder for this user; empty when no home folder is known.
    static std::string GetDefaultFolder();

    explicit CUserSecret(std::string folder = GetDefaultFolder());
    const std::string& GetFolder() const { return m_Folder; }

    // Seals `clear` (any bytes) into `hex`. False, `hex` untouched, when the key can be
    // neither read nor made, or is refused (others may read it, not this user's, not 32
    // bytes, a link); the reason goes to standard error.
    [[nodiscard]] bool Protect(const std::string& clear, std::string& hex) const;
    // Opens what Protect sealed. False, `clear` untouched, for a value that is not one
    // (not hexadecimal, too short, sealed under another key, altered) or when there is no
    // usable key: the caller takes such a value as clear text. Never makes a key.
    [[nodiscard]] bool Unprotect(const std::string& hex, std::string& clear) const;

private:
    std::string GetKeyPath() const;

    std::string m_Folder;
};
