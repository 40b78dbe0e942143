/*
 * Gives the movement kinds their common base behaviour. Attach derives location, height and facing
 * from the element's cell, SetLocation moves the object afterwards and puts it back on the ground,
 * and HandleAction routes an action to one of two virtual operations that do nothing here. Ground
 * height, tick length and drawn position are asked of the current view, with a fallback when there
 * is none. The element-following kind looks its location up again on each request.
 */
#include "faceplate/graphics/motion/CMovement.h"

#include <cmath>

#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "faceplate/graphics/motion/C3DViewServices.h"
#include "groundwork/logger/CLogger.h"

namespace
{
constexpr uint8_t c_PlaceType = 48;  // cetPlace

// A facing that looks placed by hand rather than all alike: the same for a cell every time.
float FacingFromCell(const CMapLocation& cell)
{
    // Exact for every cell: the product outgrows 64 bits near the ends of the int32 range.
    const __int128 x = cell.x;
    const __int128 y = cell.y;
    // The remainder takes the sign of the sum, hence the flip below. Cell (3, 4) gives (21 + 611)
    // * 4 + 1191 = 3719, so 19 and a result of -0.31.
    __int128 hash = ((x * 7 + 611) * y + x * 397) % 100;
    if (hash < 0)
        hash = -hash;
    // Maps 0..99 to -0.5..0.49, which keeps the square root in Attach real and the facing within
    // 30 degrees of +y.
    return float(int32_t(hash)) * 0.01f - 0.5f;
}
}  // namespace

CMovement::~CMovement() = default;

void CMovement::Attach(CMapLocatedElement* element, bool keepState, bool fixedFacing)
{
    // With keepState only this pointer changes; location, height and facing stay as they were.
    m_Element = element;
    if (keepState)
        return;
    if (element)
    {
        const CMapLocation cell = element->GetPosition();
        // A place of even width is centred on the corner between its middle cells.
        const bool evenPlace = element->IsBigElement() && element->IsElementOfType(c_PlaceType) &&
                               (element->GetPositionoffsets() + 1) % 2 == 0;
        // Offsets of 1 count as width 2 and give fraction 0; offsets of 2 count as width 3 and
        // give the cell's centre.
        const float fraction = evenPlace ? 0.f : 0.5f;
        m_CurrentLocation = AccurateLocation(cell, fraction, fraction);
        m_Height = GroundHeight(m_CurrentLocation);
    }
    const float c = fixedFacing ? 0.f : FacingFromCell(m_CurrentLocation);
    // The second component makes the length 1: -0.31 goes with about 0.951.
    m_FacingDirection = TFacing{c, std::sqrt(1.f - c * c)};
}

void CMovement::SynchronizeTick(uint32_t, std::vector<const CAnimationAction*>) {}

const AccurateLocation& CMovement::GetLocation()
{
    return m_CurrentLocation;
}

void CMovement::SetLocation(const AccurateLocation& location)
{
    m_CurrentLocation = location;
    m_Height = GroundHeight(location) + m_HeightOffset;
}

void CMovement::SetFacingDirection(const TFacing& direction, uint32_t)
{
    m_FacingDirection = direction;
}

void CMovement::Update(uint32_t) {}
void CMovement::AfterAttach() {}
void CMovement::ResetKind() {}
void CMovement::PrivateHandleAction(const CAnimationAction&, uint32_t) {}
void CMovement::MoveAction(const CAnimationAction&, uint32_t, uint32_t) {}

void CMovement::HandleAction(const CAnimationAction& action, uint32_t time, uint32_t startTime)
{
    GLog(lmGraphics, lsDebug9, "##@@## CMovement::HandleAction %d for %I64X\n", action.m_Type,
         m_Element ? m_Element->GetUniqueID() : TUniqueID());
    if (action.m_Type == aaeMove)
        MoveAction(action, time, startTime);
    else
        PrivateHandleAction(action, time);
}

float CMovement::GroundHeight(const AccurateLocation& where)
{
    const C3DViewServices* view = C3DViewServices::GetCurrent();
    return view ? view->GetGroundHeight(where) : 0.f;
}

uint32_t CMovement::TickLength()
{
    const C3DViewServices* view = C3DViewServices::GetCurrent();
    const uint32_t length = view ? view->GetTickLength() : 0;
    return length ? length : 1;
}

void CMovement::GetDrawingLocation(const CMapLocatedElement& element, AccurateLocation& outLocation)
{
    const C3DViewServices* view = C3DViewServices::GetCurrent();
    if (view)
        view->GetElementLocation(element, outLocation, nullptr);
    else
        outLocation = AccurateLocation(element.GetPosition(), 0.5f, 0.5f);
}

void CMoveFollowElement::Attach(CMapLocatedElement* element, bool keepState, bool fixedFacing)
{
    CMovement::Attach(element, keepState, fixedFacing);
    // Set after the base call and regardless of keepState, so the followed element cannot lag
    // behind m_Element.
    m_FollowedElement = element;
}

const AccurateLocation& CMoveFollowElement::GetLocation()
{
    if (m_FollowedElement)
    {
        AccurateLocation where;
        GetDrawingLocation(*m_FollowedElement, where);
        // Storing through SetLocation refreshes the height along with the place.
        SetLocation(where);
    }
    return m_CurrentLocation;
}
