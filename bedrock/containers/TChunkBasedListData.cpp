#include "bedrock/containers/TChunkBasedListData.h"
#include "bedrock/containers/CChunkBasedList.h"

// One node allocator per pointed-to type for the whole process, defined here.
template struct TChunkBasedListData<CBaseElement*>;
template struct TChunkBasedListData<CMapLocatedElement*>;
template struct TChunkBasedListData<CAnimation*>;
template struct TChunkBasedListData<CGraphicView*>;
template struct TChunkBasedListData<TDiplomaticNode*>;
