/*
 * Answers the game windows' questions about the selection, the current element and the group mode,
 * and supplies their random numbers. The selection is read from the controller at each call, while
 * the current element, the group mode and the random source live in this file's statics, which
 * have no lock. The action calls change nothing; they go to a shared logger.
 */
#include "faceplate/mmi/MMIWindowCalls.h"
#include <algorithm>
#include <random>
#include "bedrock/elements/CBaseElement.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "groundwork/logger/CLogger.h"

namespace
{
// Until the controller keeps them: the current element and the group mode, interface thread.
TUniqueID s_CurrentElement = NullElementID;
bool s_GroupMode = false;
int32_t (*s_RandomSource)(int32_t) = nullptr;

void NotYet(const char* what)
{
    // One flag serves all the action calls, so a single line is logged per run, naming whichever
    // action came first.
    static bool logged = false;
    if (!logged)
        GLog(lmMMI, lsMinor, "%s: the actions are not in this build; ignored\n", what);
    logged = true;
}
}  // namespace

void WindowStartAction(TWindowAction)
{
    NotYet("Action starter");
}

void WindowCancelAction()
{
    NotYet("Cancel action");
}

void WindowSetPendingVerb(int32_t, CBaseElement*)
{
    NotYet("Pending verb");
}

void WindowStartHelpMode()
{
    NotYet("Help mode");
}

void WindowSendOrder(CBaseElement*, int32_t, int32_t)
{
    NotYet("Order");
}

void WindowSetCurrentElement(CBaseElement* element)
{
    // The id is kept instead of the pointer, so nothing here dangles once the element is gone.
    s_CurrentElement = element ? element->GetUniqueID() : NullElementID;
}

TUniqueID WindowGetCurrentElement()
{
    return s_CurrentElement;
}

int32_t WindowGetSelectionCount()
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller)
        return 0;
    int32_t count = 0;
    (void)controller->EditSelection(count);
    return count;
}

TUniqueID WindowGetSelectionEntry(int32_t index)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller)
        return NullElementID;
    int32_t count = 0;
    // EditSelection fills in count, so the bounds test has to come after it.
    const auto& selection = controller->EditSelection(count);
    return index >= 0 && index < count ? selection[size_t(index)] : NullElementID;
}

void WindowShowOptionsDesktop()
{
    NotYet("Options desktop");
}

int32_t WindowRandomIndex(int32_t count)
{
    if (count <= 0)
        return 0;
    // The clamp keeps a replaced source within 0 to count - 1, so callers can index with the
    // result.
    if (s_RandomSource)
        return std::clamp(s_RandomSource(count), 0, count - 1);
    // With a fixed seed each run yields the same sequence. The modulo is defined because a count
    // of 0 or less has already returned.
    static std::minstd_rand engine(12345);
    return int32_t(engine() % uint32_t(count));
}

void WindowSetRandomSource(int32_t (*source)(int32_t count))
{
    s_RandomSource = source;
}

bool WindowGetGroupMode()
{
    return s_GroupMode;
}

void WindowSetGroupMode(bool on)
{
    s_GroupMode = on;
}
