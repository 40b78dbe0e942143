/*
 * Turns short texts of texture-stage operations into recorded device state blocks that are then
 * selected by number. BuildNamedSetups records a default block first, then runs Parse on each text
 * between the manager's BeginStateBlock and EndStateBlock. Parse walks the text with a
 * CSetupReader, sets the stage states on the device as it goes and hands back a mask of the stages
 * whose texture coordinates were redirected. The results sit in static arrays indexed like
 * c_SetupTexts and shared by the whole process. m_Built guards them, so Invalidate has to run
 * before they can be recorded again.
 */
#include "faceplate/graphics/device/C3DStates.h"

#include "faceplate/graphics/device/C3DManager.h"
#include "groundwork/logger/Assert.h"
#include "platform/device/CGfxDevice.h"

// Filled with -1 because BuildNamedSetups treats only negative numbers as a refusal; a zeroed
// table would look like valid blocks.
std::array<int32_t, C3DStates::c_NumNamedSetups> C3DStates::m_RenderStates = [] {
    std::array<int32_t, c_NumNamedSetups> states;
    states.fill(-1);
    return states;
}();
std::array<int32_t, C3DStates::c_NumNamedSetups> C3DStates::m_TexCoordMasks{};
int32_t C3DStates::m_DefaultState = -1;
uint8_t C3DStates::m_Built = 0;

namespace
{
// The position is the set-up's number, so inserting or reordering a text changes what callers get.
// Entry 0 multiplies diffuse by texture for the colour and takes its second argument, the texture,
// as alpha. Entry 4 gives alpha its own arguments: diffuse times texture for the colour, factor
// times texture for alpha.
const char* const c_SetupTexts[C3DStates::c_NumNamedSetups] = {
    "mod-se2(dif,tex);",
    "mod-se2(dif,tex); blt-se2(fac,cur),ind0;",
    "mx2-se2(dif,tex);",
    "mx2-se2(dif,tex); blt-se2(fac,cur),ind0;",
    "mod(dif,tex)-mod(fac,tex);",
    "mod-se2(dif,tex); blf-se2(fac,cur);",
    "blt-se2(tex,fac); mod-se1(dif,cur);",
    "blt-se2(tex,fac); mx2-se1(dif,cur);",
    "mod-mod(tex,fac);",
    "mod-mod(tex,dif);",
    "mod-se1(tex,dif); blf-se1(fac,cur);",
    "mod-se1(tex,dif); blf(fac,cur)-se1(tex);",
    "mod-se1(tex,dif); se2-se1(tex,cur);",
    "mod-se2(dif,tex);",
    "mod-se2(dif,tex); blt-se2(tex,cur);",
    "mod-se2(dif,tex); se2-se1(tex,cur);",
    "se1-se1(tex); se2-se1(tex,cur); blc-se1(tex,cur); mod-se1(cur,dif);",
    "se1-se1(tex);",
    "se1-se2(tex,dif);",
    "se1-se1(tex); se1-blf(cur,tex);",
    "se1-se1(fac);",
    "se1-se1(dif);",
    "se1-se1(tex); se1-se1(tex);",
};

struct TWord
{
    const char* m_Text;
    uint32_t m_Value;
};
constexpr TWord c_Operations[] = {
    {"mod", gtoModulate},
    {"mx2", gtoModulate2x},
    {"se1", gtoSelectArg1},
    {"se2", gtoSelectArg2},
    {"blt", gtoBlendTextureAlpha},
    {"blf", gtoBlendFactorAlpha},
    {"blc", gtoBlendCurrentAlpha},
};
constexpr TWord c_Arguments[] = {
    {"dif", gtaDiffuse},
    {"cur", gtaCurrent},
    {"tex", gtaTexture},
    {"fac", gtaTFactor},
    {"tmp", gtaTemp},
};

// A cursor over the text; past the end it reads '\0', so every check below fails cleanly.
class CSetupReader
{
public:
    explicit CSetupReader(std::string_view text) : m_Text(text) {}

    bool AtEnd() const { return m_Pos >= m_Text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_Text[m_Pos]; }
    char Next() { return AtEnd() ? '\0' : m_Text[m_Pos++]; }
    void SkipSpaces()
    {
        while (Peek() == ' ')
            ++m_Pos;
    }
    std::string_view Word()
    {
        const size_t start = m_Pos;
        // Only the end of the text cuts a word short. Punctuation does not, so a two-letter word
        // swallows the bracket after it and matches no table entry.
        for (int i = 0; i < 3 && !AtEnd(); ++i)
            ++m_Pos;
        return m_Text.substr(start, m_Pos - start);
    }

private:
    std::string_view m_Text;
    size_t m_Pos = 0;
};

template <size_t N>
uint32_t ReadWord(CSetupReader& reader, const TWord (&words)[N], const char* unknown)
{
    const std::string_view word = reader.Word();
    for (const TWord& known : words)
    {
        if (word == known.m_Text)
            return known.m_Value;
    }
    QV_ASSERT_MSG(false, lmGraphics, unknown);
    return 0;
}

uint32_t ReadOperation(CSetupReader& reader)
{
    return ReadWord(reader, c_Operations, "op not handled");
}

uint32_t ReadArgument(CSetupReader& reader)
{
    return ReadWord(reader, c_Arguments, "arg not handled");
}

// "(x,y)", or "(x)" when the operation takes one argument; the second then is `second`.
void ReadArguments(CSetupReader& reader, bool oneArgument, uint32_t second, uint32_t& x, uint32_t& y)
{
    // Each character is read outside its assertion, so the cursor advances whatever the macro does
    // with its expression.
    char LastChar = reader.Next();
    QV_ASSERT(LastChar == '(', lmGraphics);
    x = ReadArgument(reader);
    y = second;
    if (!oneArgument)
    {
        LastChar = reader.Next();
        QV_ASSERT(LastChar == ',', lmGraphics);
        y = ReadArgument(reader);
    }
    LastChar = reader.Next();
    QV_ASSERT(LastChar == ')', lmGraphics);
}
}  // namespace

int32_t C3DStates::Parse(CGfxDevice& device, std::string_view text, int32_t& outMask)
{
    CSetupReader reader(text);
    uint32_t mask = 0;
    int32_t Stage = 0;
    reader.SkipSpaces();
    while (!reader.AtEnd())
    {
        ++Stage;
        QV_ASSERT(Stage <= 8, lmGraphics);
        const uint32_t stage = uint32_t(Stage - 1);
        const uint32_t colorOp = ReadOperation(reader);
        uint32_t alphaOp = 0;
        uint32_t colorArg1 = 0, colorArg2 = 0, alphaArg1 = 0, alphaArg2 = 0;
        if (reader.Peek() == '-')
        {
            // Shared arguments: both operations read x and y.
            reader.Next();
            alphaOp = ReadOperation(reader);
            // One argument is enough only when both operations select argument 1: "se1-se1(tex)"
            // has one, while "se1-se2(tex,dif)" needs two.
            const bool oneArgument = colorOp == gtoSelectArg1 && alphaOp == gtoSelectArg1;
            ReadArguments(reader, oneArgument, gtaCurrent, colorArg1, colorArg2);
            alphaArg1 = colorArg1;
            alphaArg2 = colorArg2;
        }
        else
        {
            ReadArguments(reader, colorOp == gtoSelectArg1, gtaCurrent, colorArg1, colorArg2);
            const char next = reader.Next();
            const char* Place = &next;
            QV_ASSERT(*Place == '-', lmGraphics);
            alphaOp = ReadOperation(reader);
            // An alpha se1 names one argument and inherits the colour's second: in entry 11,
            // "blf(fac,cur)-se1(tex)" gives alpha tex and cur.
            ReadArguments(reader, alphaOp == gtoSelectArg1, colorArg2, alphaArg1, alphaArg2);
        }
        int32_t texCoordIndex = -1;
        if (reader.Peek() == ',')
        {
            reader.Next();
            const std::string_view word = reader.Word();
            QV_ASSERT_TEXT(word == "ind", "IndexWord == 'ind '", lmGraphics);
            const char digit = reader.Next();
            QV_ASSERT_TEXT(digit >= '0' && digit <= '9', "IndexWord == 'ind '", lmGraphics);
            texCoordIndex = digit - '0';
        }
        const char end = reader.Next();
        const char* Place = &end;
        QV_ASSERT(*Place == ';', lmGraphics);
        reader.SkipSpaces();

        device.SetTextureStageState(stage, gtssColorOp, colorOp);
        device.SetTextureStageState(stage, gtssAlphaOp, alphaOp);
        device.SetTextureStageState(stage, gtssColorArg1, colorArg1);
        device.SetTextureStageState(stage, gtssColorArg2, colorArg2);
        device.SetTextureStageState(stage, gtssAlphaArg1, alphaArg1);
        device.SetTextureStageState(stage, gtssAlphaArg2, alphaArg2);
        mask <<= 4;
        // An index equal to the stage is what the default block already sets, so only a different
        // one is sent and flagged. Entry 1 asks for ind0 on its second stage, which takes the mask
        // from 0 to 1.
        if (texCoordIndex >= 0 && uint32_t(texCoordIndex) != stage)
        {
            device.SetTextureStageState(stage, gtssTexCoordIndex, uint32_t(texCoordIndex));
            mask |= 1;
        }
    }
    // Without this, stages left on by a longer set-up would go on running after this one. Eight
    // stages leave nothing to disable.
    if (Stage < 8)
        device.SetTextureStageState(uint32_t(Stage), gtssColorOp, gtoDisable);
    // Stage 0's flag ends up in bit 28, stage 1's in bit 24 and so on.
    const uint32_t shift = uint32_t(32 - 4 * Stage) % 32;
    // Entry 1 has two stages, so its mask 1 moves up 24 bits to 0x01000000. The shift is 0 for
    // eight stages, whose flags are already in place, and for an empty text, where shifting by 32
    // would be undefined.
    mask = shift == 0 ? mask : mask << shift;
    outMask = int32_t(mask);
    return Stage;
}

void C3DStates::BuildNamedSetups(C3DManager& manager)
{
    if (m_Built)
        return;
    CGfxDevice* device = manager.GetDevice();
    QV_ASSERT(device != nullptr, lmGraphics);
    // The default block gives each stage its own coordinate set. Parse writes an index only where
    // a text departs from that, so this block is what undoes such a change.
    manager.BeginStateBlock();
    for (uint32_t stage = 0; stage < c_GfxMaxStages; ++stage)
        device->SetTextureStageState(stage, gtssTexCoordIndex, stage);
    m_DefaultState = manager.EndStateBlock();
    for (int32_t i = 0; i < c_NumNamedSetups; ++i)
    {
        manager.BeginStateBlock();
        Parse(*device, c_SetupTexts[i], m_TexCoordMasks[i]);
        m_RenderStates[i] = manager.EndStateBlock();
        // A refusal does not end the loop: the negative number stays in the table and the
        // remaining set-ups are still recorded.
        if (m_RenderStates[i] < 0)
            GLog(lmGraphics, lsSevere, "Texture-stage set-up %d refused by the device: %s\n", i, c_SetupTexts[i]);
        // Goes back to the default set-up between recordings, which is why the default block has
        // to be recorded before this loop.
        manager.ApplyNamedSetup(-1);
    }
    m_Built = 1;
}

void C3DStates::Invalidate()
{
    // Only forgets the numbers; nothing is released here. Clearing m_Built is what lets the next
    // BuildNamedSetups do its work.
    m_Built = 0;
    m_DefaultState = -1;
    m_RenderStates.fill(-1);
    m_TexCoordMasks.fill(0);
}

const char* C3DStates::GetSetupText(int32_t index)
{
    return index >= 0 && index < c_NumNamedSetups ? c_SetupTexts[index] : nullptr;
}
