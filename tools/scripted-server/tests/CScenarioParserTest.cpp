/*
 * Feeds scenario texts to CScenarioParser and checks the outcome: the start of the error message,
 * or the TScenario that comes back. Short texts go through Parse under the name t.scn, so expected
 * messages can state file and line; shipped scenarios and include cases go through ParseFile on
 * real files. Faulty inputs sit in tables of name, text and expected message, each run by one
 * loop. The other checks cover structure: commands in order, loop bodies nested in their loop,
 * declarations kept apart from commands, and variables referred to by slot.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "tools/scripted-server/CScenarioParser.h"

namespace
{
const char* const c_Registrations = "register 1 9\nregister 16 4\nregister 19 141 variable\nregister 59 28\n";

bool Parse(const std::string& text, TScenario& scenario, std::string& error)
{
    return CScenarioParser::ParseText("t.scn", text, TScenarioOptions(), scenario, error);
}
}  // namespace

// The parser has to name the right line as well as the right fault. For a continued command that
// is its first line, and for a loop without end it is the line of the loop.
TEST(CScenarioParserTest, FaultsAreRefusedWithFileAndLine)
{
    struct TCase
    {
        const char* m_Name;
        const char* m_Text;  // after the four registrations (lines 1-4)
        const char* m_Error;
    };
    // Numbers behind some cases: u8 4 u32 0 makes 1 + 4 = 5 bytes where id 1 wants 9. loop 10 i
    // counts from 0 to 9, so $i+250 reaches 259 while u8 ends at 255; the range is refused at
    // parse time, before a round is played. id $in[24] reads 8 bytes and so ends at byte 32 of a
    // 28-byte body. u32@6 ends at 6 + 4 = 10, past the 9 bytes of id 1.
    const TCase cases[] = {
        {"unknown command", "sned 1 body: u8 1\n", "t.scn:5: unknown command \"sned\""},
        {"unregistered id", "\n\nsend 2 body: u8 1\n", "t.scn:7: id 2 is sent but not registered"},
        {"body fits no fixed size", "send 1 body: u8 4 u32 0\n", "t.scn:5: a body of 5 bytes fits no registration of id 1"},
        {"body above the variable maximum", "send 19 body: zeros 142\n", "t.scn:5: a body of 142 bytes fits no registration"},
        {"id above 1023", "send 1024\n", "t.scn:5: a message id must be a number from 0 to 1023"},
        {"value does not fit", "send 1 body: u8 256 u32 0 u32 0\n", "t.scn:5: 256 does not fit u8"},
        {"negative into unsigned", "send 1 body: u8 -1 u32 0 u32 0\n", "t.scn:5: -1 does not fit u8"},
        {"loop counter overflows its field", "loop 10 i\n send 1 body: u8 $i+250 u32 0 u32 0\nend\n",
         "t.scn:6: $i+250 ranges over 250..259, which does not fit u8"},
        {"unknown field type", "send 1 body: u24 1\n", "t.scn:5: unknown field type \"u24\""},
        {"field without value", "send 1 body: u8\n", "t.scn:5: u8 needs a value"},
        {"odd hex", "send 1 body: hex 0a0\n", "t.scn:5: hex needs an even number of hex digits"},
        {"unquoted utf16", "send 19 body: utf16 abc\n", "t.scn:5: utf16 needs quoted text"},
        {"open quote", "send 19 body: \"abc\n", "t.scn:5: text without closing quote"},
        {"unknown variable", "send 1 target=$nobody body: u8 1 u32 0 u32 0\n", "t.scn:5: unknown variable $nobody"},
        {"counter used after its loop", "loop 2 i\nend\nsend 1 body: u8 $i u32 0 u32 0\n", "t.scn:7: unknown variable $i"},
        {"$in outside an answer", "send 1 body: u8 $in[0] u32 0 u32 0\n", "t.scn:5: $in is only known in the answer"},
        {"$in beyond the answered body", "on 59 send 19 body: id $in[24]\n",
         "t.scn:5: $in reaches byte 32, beyond the largest body of id 59 (28 bytes)"},
        {"check beyond the body", "expect 1 u32@6=0\n", "t.scn:5: u32@6=0 reaches beyond the largest body of id 1 (9 bytes)"},
        {"check without offset", "expect 1 u8=4\n", "t.scn:5: \"u8\": a body check is u8@N"},
        {"check without value", "expect 1 4\n", "t.scn:5: \"4\": expected timeout="},
        {"loop without end", "loop 3\nsend 1 body: u8 1 u32 0 u32 0\n", "t.scn:5: loop without end"},
        {"end without loop", "end\n", "t.scn:5: end without loop"},
        {"command after close", "close\nsend 1 body: u8 1 u32 0 u32 0\n", "t.scn:6: \"send\" after close"},
        {"declaration inside a loop", "loop 2\nignore 16\nend\n", "t.scn:6: ignore belongs at the top level"},
        {"variable defined twice", "set a 1\nset a 2\n", "t.scn:6: variable $a is already defined"},
        {"player is predefined", "set player 5\n", "t.scn:5: variable $player is already defined"},
        {"two answers for one id", "on 59 echo\non 59 echo\n", "t.scn:6: id 59 already has an answer (line 5)"},
        {"ignored and answered", "ignore 59\non 59 echo\n", "t.scn:6: id 59 is both ignored and answered"},
        {"tick without period", "tick count=3\n", "t.scn:5: usage: tick count=N period=ms"},
        {"tick id of another size", "tick count=3 period=10 id=1\n", "t.scn:5: tick messages have 4-byte bodies"},
        {"continued line reports its first line", "send 1 body: \\\n  u8 1 \\\n  u16 0\n",
         "t.scn:5: a body of 3 bytes fits no registration of id 1"},
        {"registration of a later line counts", "send 20 body: u8 1\nregister 20 2\n",
         "t.scn:5: a body of 1 bytes fits no registration of id 20"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        TScenario scenario;
        std::string error;
        EXPECT_FALSE(Parse(std::string(c_Registrations) + c.m_Text, scenario, error));
        // rfind from position 0 can match at the start alone, so 0 means that the message begins
        // with m_Error. Text after that prefix is not compared.
        EXPECT_EQ(error.rfind(c.m_Error, 0), 0u) << error;
    }
}

TEST(CScenarioParserTest, CommandsKeepTheirStructure)
{
    // The line numbers checked below follow from this text: registrations 1 to 4, set 5, ignore 6,
    // on 7 with its continuation on 8, loop 9, send 10, expect 11. The backslash joins lines even
    // with a comment behind it.
    const std::string text = std::string(c_Registrations) +
                             "set world 0x1            # comment\n"
                             "ignore 16\n"
                             "on 59 send 19 target=$world body: id $in[0] \\  # continued\n"
                             "   \"#\"\n"  // a quoted '#' is text
                             "loop 6 c\n"
                             "  send 1 seq=7 body: u8 4 u32 0 u32 $c\n"
                             "  expect 1 timeout=250 target=$world u8@0=4 u32@5=$c+1 len=9\n"
                             "end\n"
                             "tick count=120 period=100 first=1\n"
                             "sleep 300\n"
                             "close\n"
                             "register 57 12\n";  // declarations may follow close
    TScenario scenario;
    std::string error;
    ASSERT_TRUE(Parse(text, scenario, error)) << error;
    EXPECT_TRUE(scenario.m_Ignored[16]);
    EXPECT_FALSE(scenario.m_Ignored[1]);
    ASSERT_EQ(scenario.m_Reactions.size(), 1u);
    const TReaction& answer = scenario.m_Reactions[0];
    EXPECT_EQ(answer.m_Line, 7);
    EXPECT_EQ(answer.m_Send.m_Id, 19);
    // id $in[0] takes 8 bytes and the quoted # one more. The size is known at parse time although
    // the value arrives with the inbound message.
    EXPECT_EQ(answer.m_Send.m_BodySize, 9u);
    ASSERT_EQ(answer.m_Send.m_Body.size(), 2u);
    EXPECT_EQ(answer.m_Send.m_Body[0].m_Value.m_Kind, vkInbound);
    EXPECT_EQ(answer.m_Send.m_Body[1].m_Bytes, std::vector<uint8_t>{'#'});

    // Loop, tick, sleep and close. The set, ignore, on and register lines add no command, and send
    // and expect count in the loop's m_Body.
    ASSERT_EQ(scenario.m_Commands.size(), 4u);
    const TCommand& loop = scenario.m_Commands[0];
    EXPECT_EQ(loop.m_Kind, cmLoop);
    EXPECT_EQ(loop.m_Count, 6u);
    ASSERT_GE(loop.m_Slot, 0);
    EXPECT_EQ(scenario.m_VariableNames[loop.m_Slot], "c");
    ASSERT_EQ(loop.m_Body.size(), 2u);
    EXPECT_EQ(loop.m_Body[0].m_Send.m_Seq.m_Value, 7);
    const TCommand& expect = loop.m_Body[1];
    EXPECT_EQ(expect.m_Line, 11);
    EXPECT_EQ(expect.m_TimeoutMs, 250u);
    // Target, u8@0, u32@5 and len, in the order written; timeout=250 goes to m_TimeoutMs and is
    // not a check.
    ASSERT_EQ(expect.m_Checks.size(), 4u);
    EXPECT_EQ(expect.m_Checks[0].m_Field, cfTarget);
    EXPECT_EQ(expect.m_Checks[2].m_Type, ftU32);
    EXPECT_EQ(expect.m_Checks[2].m_Offset, 5u);
    // $c+1 is not computed at parse time: it is kept as the slot of c plus the addend 1, so round
    // 0 wants 1 and round 5 wants 6.
    EXPECT_EQ(expect.m_Checks[2].m_Value.m_Slot, loop.m_Slot);
    EXPECT_EQ(expect.m_Checks[2].m_Value.m_Value, 1);
    EXPECT_EQ(expect.m_Checks[3].m_Field, cfLength);
    EXPECT_EQ(scenario.m_Commands[1].m_Kind, cmTick);
    EXPECT_EQ(scenario.m_Commands[1].m_Id, 16);
    EXPECT_EQ(scenario.m_Commands[1].m_Count, 120u);
    EXPECT_EQ(scenario.m_Commands[1].m_FirstTick, 1u);
    EXPECT_EQ(scenario.m_Commands[2].m_SleepMs, 300u);
    EXPECT_EQ(scenario.m_Commands[3].m_Kind, cmClose);
}

TEST(CScenarioParserTest, ShippedScenariosParseWithTheGivenPlayer)
{
    for (const char* name : {"handshake.scn", "stage-out-of-order.scn", "close-in-stage4.scn",
                             "consistency-mismatch.scn", "content.scn", "login-handshake.scn", "login-refused.scn",
                             "login-world.scn"})
    {
        SCOPED_TRACE(name);
        TScenario scenario;
        std::string error;
        TScenarioOptions options;
        // Needs 33 bits, so a parser that cut the id to 32 would yield 0x23456789 and fail the
        // check of the initial value.
        options.m_PlayerId = 0x123456789ull;
        ASSERT_TRUE(CScenarioParser::ParseFile(std::string(QV_SCENARIO_DIR) + "/" + name, options, scenario, error))
            << error;
        ASSERT_FALSE(scenario.m_VariableNames.empty());
        // player takes slot 0, ahead of the variables a file sets itself.
        EXPECT_EQ(scenario.m_VariableNames[0], "player");
        EXPECT_EQ(scenario.m_InitialValues[0], 0x123456789ll);
        EXPECT_EQ(scenario.m_Commands.back().m_Kind, cmClose);
    }
    TScenario scenario;
    std::string error;
    EXPECT_FALSE(CScenarioParser::ParseFile("/nonexistent/x.scn", TScenarioOptions(), scenario, error));
    EXPECT_EQ(error, "/nonexistent/x.scn: cannot be read");
}

// Builds a small tree of files and parses main.scn in it, once per case. Include paths resolve
// against the directory of the file that holds the include line: parts/loop.scn reaches the main
// file as ../main.scn.
TEST(CScenarioParserTest, IncludedFilesTakeThePlaceOfTheirLine)
{
    // mkdtemp writes the name it picked over the X characters, which is why this is a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/qv-scn-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "parts");
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the parser opens the file.
    auto write = [&root](const std::string& name, const std::string& text) {
        std::ofstream(root / name, std::ios::trunc) << text;
    };
    // Declares id 1 and $stage for parts/stage.scn, which defines neither: the first case parses
    // only if the included files share one set of registrations and variables.
    write("parts/regs.scn", "register 1 9\nset stage 3\n");
    write("parts/stage.scn", "send 1 body: u8 $stage u32 0 u32 0\n");
    write("parts/bad.scn", "\nsend 2 body: u8 1\n");
    write("parts/self.scn", "include \"self.scn\"\n");
    write("parts/loop.scn", "include \"../main.scn\"\n");
    const struct
    {
        const char* m_Name;
        const char* m_Main;
        const char* m_Error;  // empty: parses; else the end of the message after the root
    } cases[] = {
        {"declarations and commands", "include \"parts/regs.scn\"\ninclude \"parts/stage.scn\"\n", ""},
        {"fault names the included file", "register 1 9\ninclude \"parts/bad.scn\"\n",
         "/parts/bad.scn:2: id 2 is sent but not registered"},
        {"twice", "include \"parts/regs.scn\"\ninclude \"parts/regs.scn\"\n",
         "/main.scn:2: \"parts/regs.scn\" is included twice or includes itself"},
        {"includes itself", "include \"parts/self.scn\"\n",
         "/parts/self.scn:1: \"self.scn\" is included twice or includes itself"},
        {"cycle through the main file", "include \"parts/loop.scn\"\n",
         "/parts/loop.scn:1: \"../main.scn\" is included twice or includes itself"},
        {"missing", "include \"parts/none.scn\"\n", "/main.scn:1: \"parts/none.scn\" cannot be read"},
        {"inside a loop", "register 1 9\nloop 2\ninclude \"parts/stage.scn\"\nend\n",
         "/main.scn:3: include"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        write("main.scn", c.m_Main);
        TScenario scenario;
        std::string error;
        const bool parsed = CScenarioParser::ParseFile((root / "main.scn").string(), TScenarioOptions(), scenario, error);
        if (!*c.m_Error)
        {
            ASSERT_TRUE(parsed) << error;
            ASSERT_EQ(scenario.m_Commands.size(), 1u);
            EXPECT_EQ(scenario.m_Commands[0].m_Send.m_Body[0].m_Value.m_Kind, vkVariable);
            EXPECT_EQ(scenario.m_VariableNames.back(), "stage");
            EXPECT_EQ(scenario.Where(scenario.m_Commands[0].m_Line), (root / "parts/stage.scn").string() + ":1");
            continue;
        }
        EXPECT_FALSE(parsed);
        // The directory name differs per run, so the message is checked in two parts: it starts
        // with the root, and the expected end is looked up inside it.
        EXPECT_EQ(error.rfind(root.string(), 0), 0u) << error;
        EXPECT_NE(error.find(c.m_Error), std::string::npos) << error;
    }
    std::filesystem::remove_all(root);
}

TEST(CScenarioParserTest, LoginAndAcceptLines)
{
    TScenario scenario;
    std::string error;
    // The quoted text holds a space and = signs, which must not be split into further options. The
    // bytes C3 A9 are U+00E9 in UTF-8; the name is converted to UTF-16, where that is a single
    // unit.
    ASSERT_TRUE(Parse("set p 0x500026000\n"
                      "login code=3 text=\"Wrong password\"\n"
                      "accept timeout=90000\n"
                      "login code=0 player=$p+0 value=0x1234 text=\"ID=5 Key=7\" name=\"Alvar\xC3\xA9\" "
                      "expect-name=\"guest3\" timeout=2500\n",
                      scenario, error))
        << error;
    ASSERT_EQ(scenario.m_Commands.size(), 3u);
    const TLoginSpec& refused = scenario.m_Commands[0].m_Login;
    EXPECT_EQ(scenario.m_Commands[0].m_Kind, cmLogin);
    EXPECT_EQ(refused.m_Code, 3);
    EXPECT_EQ(refused.m_Text, "Wrong password");
    EXPECT_FALSE(refused.m_CheckName);
    EXPECT_EQ(scenario.m_Commands[1].m_Kind, cmAccept);
    EXPECT_EQ(scenario.m_Commands[1].m_TimeoutMs, 90000u);
    const TCommand& login = scenario.m_Commands[2];
    EXPECT_EQ(login.m_Login.m_Code, 0);
    EXPECT_EQ(login.m_Login.m_Player.m_Kind, vkVariable);
    EXPECT_EQ(login.m_Login.m_Value, 0x1234);
    EXPECT_EQ(login.m_Login.m_Text, "ID=5 Key=7");
    EXPECT_EQ(login.m_Login.m_Name, u"Alvar\u00e9");
    EXPECT_TRUE(login.m_Login.m_CheckName);
    EXPECT_EQ(login.m_Login.m_ExpectedName, "guest3");
    EXPECT_EQ(login.m_TimeoutMs, 2500u);

    struct TCase
    {
        const char* m_Name;
        const char* m_Text;
        const char* m_Error;
    };
    // The limits: 0x100000000 is 2^32, one above the largest 32-bit number, and the name runs from
    // a to y, 25 letters against 24 units. In the last case the send is well-formed on its own;
    // what is refused is its place after a refusal.
    const TCase cases[] = {
        {"no code", "login player=1\n", "t.scn:1: usage: login code=N"},
        {"success without a player", "login code=0\n", "t.scn:1: login: code=0 logs the client in and needs player="},
        {"code beyond 32 bits", "login code=0x100000000\n", "t.scn:1: login: code must be a 32-bit number"},
        {"text unquoted", "login code=3 text=hello\n", "t.scn:1: login: text takes quoted text"},
        {"code quoted", "login code=\"3\"\n", "t.scn:1: login: code takes a number"},
        {"text beyond 255 bytes", nullptr, "t.scn:1: login: text of 256 bytes, at most 255"},
        {"name beyond 24 units", "login code=5 name=\"abcdefghijklmnopqrstuvwxy\"\n",
         "t.scn:1: login: name of 25 UTF-16 units, at most 24"},
        {"option twice", "login code=3 code=4\n", "t.scn:1: login: code given twice"},
        {"unknown option", "login code=3 colour=4\n", "t.scn:1: login: unknown option \"colour\""},
        {"inside a loop", "loop 2\nlogin code=3\nend\n", "t.scn:2: login belongs at the top level"},
        {"accept without a refusal", "accept\n", "t.scn:1: accept follows a refused login"},
        {"accept with another option", "login code=3\naccept now\n", "t.scn:2: usage: accept [timeout=ms]"},
        {"accept after a success", "login code=0 player=1\naccept\n", "t.scn:2: accept follows a refused login"},
        {"a send after a refusal", "register 1 9\nlogin code=4\nsend 1 body: u8 3 u32 0 u32 0\n",
         "t.scn:3: \"send\" after a refused login: only accept or close may follow"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // A null m_Text marks the case whose text is built here, 256 times x.
        const std::string text =
            c.m_Text ? std::string(c.m_Text) : "login code=3 text=\"" + std::string(256, 'x') + "\"\n";
        // scenario and error still hold the previous parse, so the check below passes only when
        // the parser replaces the old message instead of adding to it.
        EXPECT_FALSE(Parse(text, scenario, error));
        EXPECT_EQ(error.rfind(c.m_Error, 0), 0u) << error;
    }
    // A refusal may end the scenario, and declarations may still follow it.
    EXPECT_TRUE(Parse("login code=9\nregister 1 9\nclose\n", scenario, error)) << error;
}
