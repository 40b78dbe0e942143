/*
 * Runs the secret store against real files in a temporary folder. The fixture points
 * XDG_CONFIG_HOME there before each test body, so a default-constructed CUserSecret keeps its key
 * inside it, and puts the variable back afterwards. The tests cover round trips and file modes,
 * values that must not open, key files that must be refused, the choice of folder, and two threads
 * making the first key together. They change process-wide environment variables, so they must not
 * run side by side in one process.
 */
#include <gtest/gtest.h>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include "platform/secret/CUserSecret.h"

namespace fs = std::filesystem;

namespace
{
// A temporary configuration folder that XDG_CONFIG_HOME points at while the test runs.
class CUserSecretTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
        char pattern[] = "/tmp/qv-secret-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Config = pattern;
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        // Whether the variable was set is kept apart from its text, since unset and empty are
        // different states to restore. The text is copied because the setenv below may invalidate
        // the pointer from getenv.
        m_HadConfig = previous != nullptr;
        m_PreviousConfig = previous ? previous : "";
        setenv("XDG_CONFIG_HOME", m_Config.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_HadConfig)
            setenv("XDG_CONFIG_HOME", m_PreviousConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code error;
        // Owner rights are added to the top folder so that its entries can be removed. The
        // overloads taking an error code keep a failed cleanup from throwing.
        fs::permissions(m_Config, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(m_Config, error);
    }

    static unsigned ModeOf(const fs::path& path)
    {
        struct stat info;
        // lstat reports on a link itself, not its target. The failure value lies above 0777, so it
        // can never equal a real mode.
        return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0xFFFF;
    }

    fs::path m_Config;
    bool m_HadConfig = false;
    std::string m_PreviousConfig;
};
}  // namespace

TEST_F(CUserSecretTest, ValuesRoundTripUnderAKeyOnlyTheUserMayRead)
{
    const CUserSecret secret;
    EXPECT_EQ(secret.GetFolder(), (m_Config / "quelvaris").string());
    const fs::path key = m_Config / "quelvaris" / "secret.key";
    EXPECT_FALSE(fs::exists(key)) << "no key before the first value";

    // The third text holds a zero byte, so its length of 7 is given explicitly; without it the
    // string would stop at the zero. The empty text checks the smallest sealed value, 80 digits.
    for (const std::string& clear : {std::string("hunter2"), std::string(), std::string("\xC3\xA9t\xC3\xA9\0x", 7),
                                     std::string(300, 'p')})
    {
        SCOPED_TRACE(clear.size());
        std::string hex;
        ASSERT_TRUE(secret.Protect(clear, hex));
        EXPECT_EQ(hex.size(), 2 * (24 + clear.size() + 16)) << "nonce, text and tag";
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
        // The filler shows that opening an empty text really assigns the empty result.
        std::string back = "untouched";
        ASSERT_TRUE(secret.Unprotect(hex, back));
        EXPECT_EQ(back, clear);
        std::string again;
        ASSERT_TRUE(secret.Protect(clear, again));
        EXPECT_NE(again, hex) << "a fresh nonce each time";
    }
    EXPECT_EQ(ModeOf(key), 0600u);
    EXPECT_EQ(ModeOf(m_Config / "quelvaris"), 0700u);
    EXPECT_EQ(fs::file_size(key), 32u);
    // Making a key passes through a temporary file in this same folder, so a count above one would
    // mean it was left behind.
    size_t files = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(m_Config / "quelvaris"))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left";

    // Another instance, as the next run of the client, reads the same key.
    std::string hex, back;
    ASSERT_TRUE(secret.Protect("next run", hex));
    // The trailing slash is deliberate: the constructor must trim it and arrive at the same key
    // path.
    ASSERT_TRUE(CUserSecret(m_Config.string() + "/quelvaris/").Unprotect(hex, back));
    EXPECT_EQ(back, "next run");
}

// What is not a value sealed under this key is refused, so the caller takes it as clear text.
TEST_F(CUserSecretTest, WhatDoesNotOpenIsRefused)
{
    const CUserSecret secret;
    std::string sealed;
    ASSERT_TRUE(secret.Protect("hunter2", sealed));
    std::string otherKey;
    // A separate folder gets its own random key, so this value is well formed but fails on the
    // tag.
    ASSERT_TRUE(CUserSecret((m_Config / "other").string()).Protect("hunter2", otherKey));
    std::string flipped = sealed;
    // "hunter2" seals to 94 digits: 0 to 47 are the nonce, 48 to 61 the text and 62 to 93 the tag.
    // Digit 60 belongs to the last text byte, and the replacement is still a hexadecimal digit, so
    // decoding succeeds and decryption has to refuse it.
    flipped[60] = flipped[60] == '0' ? '1' : '0';
    std::string flippedNonce = sealed;
    flippedNonce[0] = flippedNonce[0] == 'f' ? 'e' : 'f';
    // The cases stop at different stages. "hunter2", the empty value and the odd length fail the
    // length test, and "zz" fails while the last byte is decoded. The value cut by one byte has 92
    // digits and the tag-and-nonce one has 80, so both pass the length test and must be caught by
    // the tag.
    const struct
    {
        const char* m_Name;
        std::string m_Value;
    } cases[] = {
        {"clear text", "hunter2"},
        {"empty", ""},
        {"sealed under another key", otherKey},
        {"a ciphertext digit changed", flipped},
        {"a nonce digit changed", flippedNonce},
        {"cut by one byte", sealed.substr(0, sealed.size() - 2)},
        {"odd length", sealed.substr(0, sealed.size() - 1)},
        {"not hexadecimal", std::string(sealed.size() - 2, 'a') + "zz"},
        {"a tag and nonce only", sealed.substr(0, 2 * 24) + std::string(2 * 16, '0')},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        std::string clear = "untouched";
        EXPECT_FALSE(secret.Unprotect(c.m_Value, clear));
        EXPECT_EQ(clear, "untouched");
    }
    // Upper-case digits are the same value.
    std::string upper = sealed, clear;
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(secret.Unprotect(upper, clear));
    EXPECT_EQ(clear, "hunter2");
}

// A key file that is not safe to trust is neither used nor replaced; a missing one is
// never made by reading.
TEST_F(CUserSecretTest, AnUnsafeKeyFileIsRefused)
{
    const fs::path folder = m_Config / "quelvaris";
    const fs::path key = folder / "secret.key";
    const CUserSecret secret;
    std::string clear, hex;
    // 80 digits is the shortest length that gets past the first check, so the call really goes on
    // to look for the key file.
    EXPECT_FALSE(secret.Unprotect(std::string(80, 'a'), clear));
    EXPECT_FALSE(fs::exists(folder)) << "reading makes no key";

    ASSERT_TRUE(secret.Protect("hunter2", hex));
    const struct
    {
        const char* m_Name;
        // Damages the good key file made just before it in the loop below. It captures by
        // reference, which works because the paths outlive the table.
        std::function<void()> m_Spoil;
    } cases[] = {
        {"others may read it", [&] { fs::permissions(key, fs::perms::others_read, fs::perm_options::add); }},
        {"the group may write it", [&] { fs::permissions(key, fs::perms::group_write, fs::perm_options::add); }},
        {"a key of 31 bytes", [&] { fs::resize_file(key, 31); }},
        {"a link to a key", [&] {
             // The link leads to a valid key with the right mode and owner, so only its being a
             // link can cause the refusal.
             fs::rename(key, folder / "real.key");
             fs::create_symlink(folder / "real.key", key);
         }},
        {"a folder", [&] {
             // Opening a folder for reading succeeds, so this case reaches the regular-file check
             // instead of failing at open.
             fs::remove(key);
             fs::create_directory(key);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        std::error_code error;
        // Each case starts without a folder, so the damage done by the one before cannot carry
        // over.
        fs::remove_all(folder, error);
        ASSERT_TRUE(secret.Protect("hunter2", hex));
        c.m_Spoil();
        testing::internal::CaptureStderr();
        std::string sealed = "untouched";
        EXPECT_FALSE(secret.Protect("hunter2", sealed));
        EXPECT_EQ(sealed, "untouched");
        // `hex` was sealed under this case's key before the damage, so the state of the key file
        // is what stops it from opening.
        EXPECT_FALSE(secret.Unprotect(hex, clear));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Secret store: refused the key file"), std::string::npos) << log;
        EXPECT_EQ(log.find("hunter2"), std::string::npos);
    }
}

TEST_F(CUserSecretTest, TheFolderFollowsTheUsersConfigurationFolder)
{
    const char* home = std::getenv("HOME");
    // Copied before HOME is changed. The checks up to the restore use EXPECT, not ASSERT, so a
    // failing one does not leave the test with HOME still altered; the fixture restores only
    // XDG_CONFIG_HOME.
    const std::string previousHome = home ? home : "";
    setenv("XDG_CONFIG_HOME", "relative/config", 1);  // to be ignored
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(CUserSecret::GetDefaultFolder(), "/home/someone/.config/quelvaris");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(CUserSecret::GetDefaultFolder(), "/home/someone/.config/quelvaris");
    setenv("XDG_CONFIG_HOME", "/etc/xdg-user", 1);
    EXPECT_EQ(CUserSecret::GetDefaultFolder(), "/etc/xdg-user/quelvaris");
    if (home)
        setenv("HOME", previousHome.c_str(), 1);
    else
        unsetenv("HOME");
    std::string hex;
    // An empty or relative folder is refused before any file is touched; a relative one would
    // depend on the working directory.
    EXPECT_FALSE(CUserSecret("").Protect("x", hex));
    EXPECT_FALSE(CUserSecret("relative").Protect("x", hex));
    // The folders above the key's are made too, none readable by others.
    const CUserSecret deep((m_Config / "a" / "b").string());
    ASSERT_TRUE(deep.Protect("x", hex));
    EXPECT_EQ(ModeOf(m_Config / "a"), 0700u);
    // A folder that cannot be written keeps the value from being sealed, and says so.
    fs::create_directory(m_Config / "locked");
    // Without write permission the temporary key file cannot be created, so Protect fails in
    // MakeKey.
    fs::permissions(m_Config / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    if (access((m_Config / "locked").c_str(), W_OK) != 0)  // root may write anyway
    {
        EXPECT_FALSE(CUserSecret((m_Config / "locked").string()).Protect("x", hex));
    }
}

// Two threads making the first key at once end with one key both use.
TEST_F(CUserSecretTest, TwoThreadsMakingTheKeyAtOnceShareIt)
{
    const CUserSecret secret;
    for (int round = 0; round < 20; ++round)
    {
        std::error_code error;
        // Removing the folder makes both threads find the key missing or being made, and twenty
        // rounds give the race more chances to show.
        fs::remove_all(m_Config / "quelvaris", error);
        std::string first, second;
        bool firstOk = false, secondOk = false;
        // Both threads share one const object, and each writes only its own string and flag, which
        // are read after the joins.
        std::thread a([&] { firstOk = secret.Protect("one", first); });
        std::thread b([&] { secondOk = secret.Protect("two", second); });
        a.join();
        b.join();
        // Checked after both joins, because leaving the test with a joinable thread would end the
        // process.
        ASSERT_TRUE(firstOk && secondOk);
        std::string clear;
        // Both values are opened with the one key file left on disk, so a thread that had sealed
        // with a key of its own would fail here.
        ASSERT_TRUE(secret.Unprotect(first, clear));
        EXPECT_EQ(clear, "one");
        ASSERT_TRUE(secret.Unprotect(second, clear));
        EXPECT_EQ(clear, "two");
    }
}
