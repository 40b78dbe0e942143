/*
 * Tests the input script parser through its public calls only: text goes into Parse, or a file
 * into ReadFile, and the steps or the error text come back out. One script with every step kind
 * checks how arguments, defaults and paths are stored, and a table of broken scripts checks each
 * refusal by a fragment of its message. The remaining tests cover key names, the step limit and
 * reading from disk. A refused script must leave the step list empty, which both the shared helper
 * and the file test check.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "host/script/CInputScript.h"
#include "platform/window/InputEvent.h"
#include "platform/window/WindowMessages.h"

namespace
{
// The expected screenshot paths below begin with this root, so changing it means changing them and
// the absolute paths in the refusal table.
const std::string c_Root = "/srv/client";

struct TBadCase
{
    const char* m_Name;
    // A std::string rather than a char pointer, because one case holds a NUL byte in its text and
    // a pointer would lose everything from there on.
    std::string m_Text;
    const char* m_Error;  // a part of the refusal
};

// Parses with a fresh script and returns the error. Unexpected success returns "accepted", which
// contains none of the fragments the callers search for, so their checks fail.
std::string Refusal(const std::string& text)
{
    CInputScript script;
    std::string error;
    if (script.Parse(text, c_Root, error))
        return "accepted";
    // Steps read before the bad line must go too: in "quit\n# c\n\nbogus" the quit is valid, yet
    // nothing of it may remain.
    EXPECT_TRUE(script.GetSteps().empty());
    return error;
}
}  // namespace

TEST(CInputScript, EveryStepReadsWithItsArguments)
{
    // Eighteen lines giving sixteen steps, since the comment and the blank line yield none. Mixed
    // in are outer blanks, a CRLF ending, lower-case key names, escapes and both slash directions.
    const std::string text = "# the login\n"
                             "\n"
                             "wait-state 1\n"
                             "  wait-state 4 timeout=60000  \n"
                             "wait 250\r\n"
                             "click \"Connect Ok btn\"\n"
                             "rclick \"Game Desktop\" 2\n"
                             "wait-shown \"Sys Dlg\" timeout=1500\n"
                             "move 512,384\n"
                             "type \"Ann \\\"the\\\" \\\\ \xC3\xA9\"\n"
                             "key VK_RETURN\n"
                             "key vk_f5 ctrl shift alt\n"
                             "key VK_A\n"
                             "screenshot run/login.png\n"
                             "screenshot shot.PNG\n"
                             "screenshot run\\sub\\a.png\n"
                             "screenshot /srv/client/run/../run/b.png\n"
                             "quit\n";
    CInputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(text, c_Root, error)) << error;
    const std::vector<TScriptStep>& steps = script.GetSteps();
    // Fatal on purpose: the indexing below would run past the end of a shorter list.
    ASSERT_EQ(steps.size(), 16u);
    EXPECT_EQ(steps[0].m_Kind, sskWaitState);
    EXPECT_EQ(steps[0].m_Number, 1);
    EXPECT_EQ(steps[0].m_TimeoutMs, CInputScript::c_DefaultTimeoutMs);
    EXPECT_EQ(steps[0].m_Line, 3u);
    EXPECT_EQ(steps[1].m_TimeoutMs, 60000u);
    // The stored source has lost the blanks around the line but keeps its inner text.
    EXPECT_EQ(steps[1].m_Source, "wait-state 4 timeout=60000");
    EXPECT_EQ(steps[2].m_Kind, sskWait);
    EXPECT_EQ(steps[2].m_Number, 250);
    EXPECT_EQ(steps[3].m_Kind, sskClick);
    EXPECT_EQ(steps[3].m_Text, "Connect Ok btn");
    // An omitted index reads as 0; the rclick below gives 2 explicitly.
    EXPECT_EQ(steps[3].m_Number, 0);
    EXPECT_EQ(steps[4].m_Kind, sskRightClick);
    EXPECT_EQ(steps[4].m_Number, 2);
    EXPECT_EQ(steps[5].m_Kind, sskWaitShown);
    EXPECT_EQ(steps[5].m_TimeoutMs, 1500u);
    EXPECT_EQ(steps[6].m_Kind, sskMove);
    EXPECT_EQ(steps[6].m_Number, 512);
    EXPECT_EQ(steps[6].m_Y, 384);
    // Each backslash pair collapses to one character, while the two UTF-8 bytes of the accented
    // letter pass through unchanged.
    EXPECT_EQ(steps[7].m_Text, "Ann \"the\" \\ \xC3\xA9");
    EXPECT_EQ(steps[8].m_Key, VK_RETURN);
    EXPECT_EQ(steps[8].m_Modifiers, 0u);
    EXPECT_EQ(steps[9].m_Key, VK_F5);
    EXPECT_EQ(steps[9].m_Modifiers, uint32_t(kmCtrl | kmShift | kmAlt));
    EXPECT_EQ(steps[10].m_Key, 'A');
    EXPECT_EQ(steps[11].m_Text, "/srv/client/run/login.png");
    EXPECT_EQ(steps[12].m_Text, "/srv/client/shot.PNG");
    // Backslashes in the script become forward slashes. In the next case "run/../run" folds to
    // "run" before the path is stored.
    EXPECT_EQ(steps[13].m_Text, "/srv/client/run/sub/a.png");
    EXPECT_EQ(steps[14].m_Text, "/srv/client/run/b.png");
    EXPECT_EQ(steps[15].m_Kind, sskQuit);
}

TEST(CInputScript, KeyNamesMapToTheirCodes)
{
    // Code 0 means the name is unknown. The function keys are consecutive, so F24 is VK_F1 + 23,
    // while F0 and F25 fall just outside. Case is ignored, but the prefix is required.
    const std::pair<const char*, uint8_t> cases[] = {
        {"VK_RETURN", VK_RETURN},
        {"VK_ESCAPE", VK_ESCAPE},
        {"VK_Z", 'Z'},
        {"VK_7", '7'},
        {"VK_F1", VK_F1},
        {"VK_F24", VK_F1 + 23},
        {"VK_NUMPAD3", 0x63},
        {"vk_lshift", VK_LSHIFT},
        {"VK_F0", 0},
        {"VK_F25", 0},
        {"RETURN", 0},
        {"VK_", 0},
        {"VK_AB", 0},
        {"VK_NUMPADX", 0},
        {"VK_!", 0},
        {"", 0},
    };
    for (const auto& [name, key] : cases)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(CInputScript::KeyFromName(name), key);
    }
}

TEST(CInputScript, MalformedScriptsAreRefusedWithTheirLine)
{
    // Several cases sit just past a limit: state 7, index 1000, timeout 600001. The 256-character
    // text makes a line of only 263 bytes, so the text limit refuses it, not the line limit. The
    // oversized file is one long line, so its size must be checked before line length.
    // "/srv/client2" shows that sharing the root's leading characters is not enough to be inside
    // it.
    const TBadCase cases[] = {
        {"unknown step", "jump 3", "line 1: unknown step \"jump\""},
        {"line counts comments and blanks", "quit\n# c\n\nbogus", "line 4: unknown step"},
        {"quoted step name", "\"quit\"", "starts with a step's name"},
        {"state past 6", "wait-state 7", "bad state"},
        {"state not a number", "wait-state one", "bad state"},
        {"negative state", "wait-state -1", "bad state"},
        {"wait-state without state", "wait-state", "takes 1 to 2 arguments"},
        {"zero timeout", "wait-state 4 timeout=0", "bad timeout"},
        {"timeout too long", "wait-state 4 timeout=600001", "bad timeout"},
        {"timeout not a number", "wait-shown \"a\" timeout=1s", "bad timeout"},
        {"timeout misspelt", "wait-state 4 tmo=5", "expected timeout="},
        {"timeout given twice", "wait-state 4 timeout=5 timeout=6", "takes 1 to 2 arguments"},
        {"wait too long", "wait 600001", "bad time"},
        {"negative wait", "wait -5", "bad time"},
        {"huge wait", "wait 99999999999999999999", "bad time"},
        {"wait without time", "wait", "takes 1 argument"},
        {"window name unquoted", "click Connect", "non-empty quoted"},
        {"window name empty", "rclick \"\"", "non-empty quoted"},
        {"index past the bound", "click \"a\" 1000", "bad index"},
        {"index quoted", "click \"a\" \"1\"", "bad index"},
        {"click with too much", "click \"a\" 1 2", "takes 1 to 2 arguments"},
        {"wait-shown unquoted", "wait-shown Sys", "non-empty quoted"},
        {"quote not closed", "click \"Connect Ok btn", "not closed"},
        {"bad escape", "type \"a\\nb\"", "backslash"},
        {"backslash at the end", "type \"a\\", "backslash"},
        {"text glued to a quote", "type \"a\"b", "blank must follow"},
        {"quote inside a word", "key VK_\"A\"", "quote inside a word"},
        {"quoted text too long", "type \"" + std::string(256, 'x') + "\"", "longer than 255"},
        {"move without comma", "move 10", "bad point"},
        {"move half a point", "move 10,", "bad point"},
        {"move letters", "move a,b", "bad point"},
        {"move off any screen", "move 40000,1", "bad point"},
        {"move negative", "move -1,5", "bad point"},
        {"empty text", "type \"\"", "non-empty quoted"},
        {"text unquoted", "type hello", "non-empty quoted"},
        {"text not UTF-8", "type \"\xFF\"", "not UTF-8"},
        {"overlong UTF-8", "type \"\xC0\xAF\"", "not UTF-8"},
        {"truncated UTF-8", "type \"\xE2\x82\"", "not UTF-8"},
        {"surrogate in UTF-8", "type \"\xED\xA0\x80\"", "not UTF-8"},
        {"unknown key", "key VK_NOPE", "unknown key"},
        {"key without VK_", "key RETURN", "unknown key"},
        {"key missing", "key", "takes 1 to 4 arguments"},
        {"modifier twice", "key VK_A shift shift", "given twice"},
        {"unknown modifier", "key VK_A meta", "unknown modifier"},
        {"up the tree", "screenshot ../x.png", "install root or its run folder"},
        {"up from run", "screenshot run/../../x.png", "install root or its run folder"},
        {"absolute outside", "screenshot /etc/x.png", "install root or its run folder"},
        {"absolute beside the root", "screenshot /srv/client2/x.png", "install root or its run folder"},
        {"absolute up out of the root", "screenshot /srv/client/../x.png", "install root or its run folder"},
        {"data folder", "screenshot DataFiles/x.png", "install root or its run folder"},
        {"dot folder", "screenshot ./x.png", "install root or its run folder"},
        {"not a PNG", "screenshot run/x.jpg", ".png file"},
        {"only the extension", "screenshot .png", ".png file"},
        {"screenshot without file", "screenshot", "takes 1 argument"},
        {"quit with an argument", "quit now", "takes 0 arguments"},
        {"control character", "wait 1\x01", "control character"},
        {"NUL byte", std::string("wait 1\0", 7), "control character"},
        {"line too long", "wait 1" + std::string(520, ' '), "longer than 512"},
        {"file too long", std::string(CInputScript::c_MaxFileBytes + 1, '#'), "longer than 65536"},
    };
    for (const TBadCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The streamed part is evaluated only on failure, so the second parse costs nothing in a
        // passing run.
        EXPECT_NE(Refusal(c.m_Text).find(c.m_Error), std::string::npos) << Refusal(c.m_Text);
    }
}

TEST(CInputScript, TheStepCountIsBounded)
{
    std::string text;
    // 4096 lines of 7 bytes make 28672 bytes, well under the file limit, so the step limit is the
    // one reached.
    for (size_t i = 0; i < CInputScript::c_MaxSteps; ++i)
        text += "wait 0\n";
    CInputScript script;
    std::string error;
    EXPECT_TRUE(script.Parse(text, c_Root, error)) << error;
    EXPECT_EQ(script.GetSteps().size(), CInputScript::c_MaxSteps);
    text += "quit\n";
    EXPECT_NE(Refusal(text).find("line 4097: more than 4096 steps"), std::string::npos);
}

TEST(CInputScript, AFileIsReadWholeOrRefusedWithItsName)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "input-script-test";
    std::filesystem::create_directories(folder);
    const std::string good = (folder / "good.uis").string();
    const std::string bad = (folder / "bad.uis").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // ReadFile opens it.
    std::ofstream(good) << "wait-state 1\nquit\n";
    std::ofstream(bad) << "wait-state 1\nclick \"x\" y\n";
    CInputScript script;
    std::string error;
    EXPECT_TRUE(script.ReadFile(good, c_Root, error)) << error;
    EXPECT_EQ(script.GetSteps().size(), 2u);
    // Reuses the script that just held two steps, so the empty list checked below proves that a
    // failed read discards the earlier result.
    EXPECT_FALSE(script.ReadFile(bad, c_Root, error));
    EXPECT_EQ(error, bad + ": line 2: bad index \"y\" (0 to 999)");
    EXPECT_TRUE(script.GetSteps().empty());
    EXPECT_FALSE(script.ReadFile((folder / "missing.uis").string(), c_Root, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    // The checks above are non-fatal, so a failed one still reaches this cleanup.
    std::filesystem::remove_all(folder);
}
