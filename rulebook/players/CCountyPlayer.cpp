#include "rulebook/players/CCountyPlayer.h"
#include <cstdio>
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

int32_t CCountyPlayer::s_CountyLogSize = 9;
int32_t CCountyPlayer::s_CountySize = 1 << 9;

CCountyPlayer::CCountyPlayer(TUniqueID id, bool aiWorld) : CNPCPlayer(id, aiWorld)
{
    SetType(c_ElementType);
}

CCountyPlayer::CCountyPlayer(TElementSnapshot& kept) : CNPCPlayer(kept)
{
    SetType(c_ElementType);
}

CCountyPlayer::~CCountyPlayer() = default;

bool CCountyPlayer::ReadConstantsFromFile(const char* fileName)
{
    char text[255];
    (void)GetElementString("COUNTYPLAYER CLASS CONSTANTS", "CountyLogSize", "", text, sizeof(text), fileName, false);
    int value = 0;
    const int rc = *text ? std::sscanf(text, "%d", &value) : 0;
    if (rc != 1 || value < 1 || value > c_MaxCountyLogSize)
        GLog(lmContent, lsCrash, "%s: [COUNTYPLAYER CLASS CONSTANTS] \"CountyLogSize\" is \"%s\"; it must lie in 1..%d\n",
             fileName, text, c_MaxCountyLogSize);
    QV_ASSERT_TEXT(rc == 1, "rc==1", lmContent);
    QV_ASSERT_TEXT(value >= 1 && value <= c_MaxCountyLogSize, "CountyLogSize within 1..20", lmContent);
    s_CountyLogSize = value;
    s_CountySize = 1 << value;
    return true;
}
